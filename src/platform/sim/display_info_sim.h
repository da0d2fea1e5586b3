#pragma once

#include "platform/display_information.h"
#include "platform/sim/world.h"

namespace vantile::platform::sim {

// The information dictionaries of a world's displays: a display's own `infoDictionary`, else
// one that holds the EDID of the framebuffer that drives it under "IODisplayEDID" (empty when
// there is none). An offline display has no dictionary. Calls enter the world as
// "displayInfo" (with the display); an injected code makes the call answer none.
class SimDisplayInformation final : public DisplayInformation {
public:
    explicit SimDisplayInformation(World& world) : world_(world) { }

    std::optional<InfoDictionary> createInfoDictionary(DisplayID display) override;

private:
    World& world_;
};

} // namespace vantile::platform::sim

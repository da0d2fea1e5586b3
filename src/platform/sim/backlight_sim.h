#pragma once

#include "platform/backlight_service.h"
#include "platform/sim/world.h"

namespace vantile::platform::sim {

// The backlights of a world's displays. Calls enter the world as "backlightGet" and
// "backlightSet", so a test can make either answer a status code.
class SimBacklightService final : public BacklightService {
public:
    explicit SimBacklightService(World& world) : world_(world) { }

    std::int32_t brightness(DisplayID display, float* level) override;
    std::int32_t setBrightness(DisplayID display, float level) override;
    std::uint32_t levels(DisplayID display) override;

private:
    World& world_;
};

} // namespace vantile::platform::sim

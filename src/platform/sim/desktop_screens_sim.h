#pragma once

#include "platform/desktop_screens.h"
#include "platform/sim/world.h"

namespace vantile::platform::sim {

// One screen per online, active, independent display, the main display first; the menu bar
// takes the top of every screen unless the world hides it automatically.
class SimDesktopScreens final : public DesktopScreens {
public:
    explicit SimDesktopScreens(World& world) : world_(world) { }

    std::vector<DesktopScreen> screens() override;
    std::optional<std::size_t> mainScreen() override;
    double statusBarThickness() override;

private:
    World& world_;
};

} // namespace vantile::platform::sim

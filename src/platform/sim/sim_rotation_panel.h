#pragma once

#include "platform/panel_rotation.h"
#include "platform/sim/world.h"

namespace vantile::platform::sim {

// One display's panel of SimPanelRotation: it answers from the world and records a turn as a
// write for the login session.
class SimRotationPanel final : public RotationPanel {
public:
    SimRotationPanel(World& world, DisplayID display) : world_(world), display_(display) { }

    // Raises when code is injected into the panel call `name` for `display`.
    static void raiseIfInjected(World& world, const char* name, DisplayID display);

    DisplayID displayID() override;
    bool canChangeOrientation() override;
    void setOrientation(int degrees) override;

private:
    World& world_;
    DisplayID display_;
};

} // namespace vantile::platform::sim

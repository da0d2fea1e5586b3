#pragma once

#include "platform/panel_rotation.h"
#include "platform/sim/world.h"

namespace vantile::platform::sim {

// The display-panel class of a world. Its selectors are private names like any other: a world
// that lists one under `missing` has instances that do not answer it. A display turns only
// when online and `canRotate`. A requested angle is recorded for the login session (it stays
// after the asking process ends) and shows after the world's delay.
//
// Calls enter the world as "panelInit", "panelDisplayID", "panelCanRotate" and
// "panelSetOrientation" (with the display); any code injected into one of them makes that
// call raise.
class SimPanelRotation final : public PanelRotation {
public:
    explicit SimPanelRotation(World& world) : world_(world) { }

    bool instancesRespond(const std::string& selector) override;
    std::unique_ptr<RotationPanel> makePanel(DisplayID display) override;

private:
    World& world_;
};

} // namespace vantile::platform::sim

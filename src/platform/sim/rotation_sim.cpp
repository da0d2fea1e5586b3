/*
 * Provides the world's display-panel rotation. A selector is answered when it is provided and not
 * excluded by the world, and a panel is made only for a display the world knows.
 */
#include "platform/sim/rotation_sim.h"

#include "platform/sim/private_names.h"
#include "platform/sim/sim_platform.h"
#include "platform/sim/sim_rotation_panel.h"

namespace vantile::platform::sim {

bool SimPanelRotation::instancesRespond(const std::string& selector)
{
    const SimCall call(world_, "panelResponds");
    return providedNames().contains(selector) && !world_.base().missing.contains(selector);
}

std::unique_ptr<RotationPanel> SimPanelRotation::makePanel(DisplayID display)
{
    auto guard = world_.lock();
    // An injected panelInit code raises before the broken-world and unknown-display checks run.
    SimRotationPanel::raiseIfInjected(world_, "panelInit", display);
    if (world_.broken() || !world_.base().find(display))
        return nullptr;
    return std::make_unique<SimRotationPanel>(world_, display);
}

} // namespace vantile::platform::sim

/*
 * Turns one display to an angle through the configurator after checking the current state; every
 * failure surfaces as PanelRaised.
 */
#include "platform/gnome/gnome_rotation_panel.h"

#include "platform/gnome/display_config_bus.h"
#include "platform/gnome/gnome_configurator.h"

#include <cstdint>
#include <exception>
#include <optional>

namespace vantile::platform::gnome {

bool GnomeRotationPanel::canChangeOrientation()
{
    const std::optional<MutterState> state = bus_.state();
    return state && state->online(display_);
}

void GnomeRotationPanel::setOrientation(int degrees)
{
    const std::optional<MutterState> state = bus_.state();
    const MutterMonitor* m = state ? state->online(display_) : nullptr;
    if (!m)
        throw PanelRaised("the display is not shown");
    // The transform comes from the requested degrees together with the logical monitor's current
    // transform; an angle with no transform is refused.
    const std::optional<std::uint32_t> transform = transformFor(degrees, state->logicalOf(m->connector)->transform);
    if (!transform)
        throw PanelRaised("no such angle");
    try {
        if (configurator_.rotate(display_, *transform) == kSuccess)
            return;
    } catch (const std::exception& e) {
        throw PanelRaised(e.what());
    }
    throw PanelRaised("GNOME did not turn the display");
}

} // namespace vantile::platform::gnome

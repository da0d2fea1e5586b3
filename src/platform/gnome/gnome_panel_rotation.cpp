/*
 * Makes rotation panels only for displays shown at the time of the call; each panel rotates
 * through the shared configurator.
 */
#include "platform/gnome/gnome_panel_rotation.h"

#include "platform/gnome/display_config_bus.h"
#include "platform/gnome/gnome_rotation_panel.h"

#include <optional>

namespace vantile::platform::gnome {

bool GnomePanelRotation::instancesRespond(const std::string& selector)
{
    // Only these four selectors answer true; any other is reported as not responded to.
    return selector == kInitSelector || selector == kDisplayIDSelector || selector == kCanRotateSelector
        || selector == kSetOrientationSelector;
}

std::unique_ptr<RotationPanel> GnomePanelRotation::makePanel(DisplayID display)
{
    const std::optional<MutterState> state = bus_.state();
    // No state or an offline display gives no panel.
    if (!state || !state->online(display))
        return nullptr;
    return std::make_unique<GnomeRotationPanel>(bus_, configurator_, display);
}

} // namespace vantile::platform::gnome

/*
 * Makes rotation panels for KDE outputs, only for a display that is online in a fresh snapshot;
 * each panel turns its output through the shared configurator.
 */
#include "platform/kde/kde_panel_rotation.h"

#include "platform/kde/kde_configurator.h"
#include "platform/kde/kde_rotation_panel.h"
#include "platform/kde/output_connection.h"

namespace vantile::platform::kde {

bool KdePanelRotation::instancesRespond(const std::string& selector)
{
    // Only these four selectors are answered.
    return selector == kInitSelector || selector == kDisplayIDSelector || selector == kCanRotateSelector
        || selector == kSetOrientationSelector;
}

std::unique_ptr<RotationPanel> KdePanelRotation::makePanel(DisplayID display)
{
    auto snap = connection_.snapshot();
    if (!snap || !snap->online(display))
        return nullptr;
    return std::make_unique<KdeRotationPanel>(connection_, configurator_, display);
}

} // namespace vantile::platform::kde

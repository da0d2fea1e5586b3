/*
 * Turns one display by asking the configurator for a transform, raising PanelRaised on a bad angle
 * or a refusal; the display can be turned while the latest snapshot shows it online.
 */
#include "platform/kde/kde_rotation_panel.h"

#include "platform/kde/kde_configurator.h"
#include "platform/kde/output_connection.h"

namespace vantile::platform::kde {

bool KdeRotationPanel::canChangeOrientation()
{
    auto snap = connection_.snapshot();
    // A lost connection gives no snapshot, so the display then cannot be turned.
    return snap && snap->online(display_);
}

void KdeRotationPanel::setOrientation(int degrees)
{
    if (degrees != 0 && degrees != 90 && degrees != 180 && degrees != 270)
        throw PanelRaised("no such angle");
    if (configurator_.rotate(display_, degrees) != kSuccess)
        throw PanelRaised("the compositor did not turn the display");
}

} // namespace vantile::platform::kde

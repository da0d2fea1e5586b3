/*
 * Maps angles to RandR rotation bits and makes a rotation panel only for a display the current
 * snapshot shows online.
 */
#include "platform/x11/x11_panel_rotation.h"

#include "platform/x11/randr_connection.h"
#include "platform/x11/x11_configurator.h"
#include "platform/x11/x11_rotation_panel.h"

namespace vantile::platform::x11 {

// Each angle gets its own power of two: 270 gives 8, while 45, -90 or 360 give 0.
std::uint16_t rotationBit(int degrees)
{
    switch (degrees) {
    case 0:
        return 1;
    case 90:
        return 2;
    case 180:
        return 4;
    case 270:
        return 8;
    default:
        return 0;
    }
}

// Only these four selectors answer true.
bool X11PanelRotation::instancesRespond(const std::string& selector)
{
    return selector == kInitSelector || selector == kDisplayIDSelector || selector == kCanRotateSelector
        || selector == kSetOrientationSelector;
}

std::unique_ptr<RotationPanel> X11PanelRotation::makePanel(DisplayID display)
{
    auto snap = connection_.snapshot();
    // With no snapshot or an offline display, the caller gets null instead of a panel.
    if (!snap || !snap->online(display))
        return nullptr;
    return std::make_unique<X11RotationPanel>(connection_, configurator_, display);
}

} // namespace vantile::platform::x11

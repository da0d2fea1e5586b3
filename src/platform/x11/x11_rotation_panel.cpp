/*
 * Tells whether a display's CRTC offers all four rotations, and turns the display through the
 * configurator, raising PanelRaised on an unknown angle or a refusal.
 */
#include "platform/x11/x11_rotation_panel.h"

#include "platform/x11/randr_connection.h"
#include "platform/x11/x11_configurator.h"
#include "platform/x11/x11_panel_rotation.h"

#include <cstdint>

namespace vantile::platform::x11 {

bool X11RotationPanel::canChangeOrientation()
{
    // These are the bits rotationBit gives for 0, 90, 180 and 270 degrees, so the mask is 15.
    constexpr std::uint16_t kEveryRotation = 1 | 2 | 4 | 8;
    auto snap = connection_.snapshot();
    const RandrOutput* o = snap ? snap->online(display_) : nullptr;
    // Any missing bit fails the test: a CRTC offering only 1 and 2 gives 3, not 15.
    return o && (snap->crtcOf(*o)->rotations & kEveryRotation) == kEveryRotation;
}

void X11RotationPanel::setOrientation(int degrees)
{
    const std::uint16_t bit = rotationBit(degrees);
    if (!bit)
        throw PanelRaised("no such angle");
    if (configurator_.rotate(display_, bit) != kSuccess)
        throw PanelRaised("the X server did not turn the display");
}

} // namespace vantile::platform::x11

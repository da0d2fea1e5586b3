#pragma once

#include "platform/panel_rotation.h"

namespace vantile::platform::x11 {

class RandrConnection;
class X11Configurator;

// Turning one display through the CRTC that drives it; it can change its orientation when the
// CRTC offers all four rotations, and a turn the server refuses raises.
class X11RotationPanel final : public RotationPanel {
public:
    X11RotationPanel(RandrConnection& connection, X11Configurator& configurator, DisplayID display)
        : connection_(connection)
        , configurator_(configurator)
        , display_(display)
    {
    }

    DisplayID displayID() override { return display_; }
    bool canChangeOrientation() override;
    void setOrientation(int degrees) override;

private:
    RandrConnection& connection_;
    X11Configurator& configurator_;
    const DisplayID display_;
};

} // namespace vantile::platform::x11

#pragma once

#include "platform/panel_rotation.h"

namespace vantile::platform::x11 {

class RandrConnection;
class X11Configurator;

// Turning a display through RandR: the CRTC that drives an output is rotated, the rest of the
// screen left where it is. A display can change its orientation when its CRTC offers all four
// rotations; a request the server refuses raises, so the rotation is never taken as asked for.
class X11PanelRotation final : public PanelRotation {
public:
    X11PanelRotation(RandrConnection& connection, X11Configurator& configurator)
        : connection_(connection)
        , configurator_(configurator)
    {
    }

    bool instancesRespond(const std::string& selector) override;
    std::unique_ptr<RotationPanel> makePanel(DisplayID display) override;

private:
    RandrConnection& connection_;
    X11Configurator& configurator_;
};

// The RandR rotation bit of 0, 90, 180 or 270 degrees; 0 for any other angle.
std::uint16_t rotationBit(int degrees);

} // namespace vantile::platform::x11

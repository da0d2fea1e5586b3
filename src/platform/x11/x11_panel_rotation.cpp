#include "platform/x11/x11_panel_rotation.h"

#include "platform/x11/randr_connection.h"
#include "platform/x11/x11_configurator.h"

namespace vantile::platform::x11 {
namespace {

constexpr std::uint16_t kEveryRotation = 1 | 2 | 4 | 8;

class X11RotationPanel final : public RotationPanel {
public:
    X11RotationPanel(RandrConnection& connection, X11Configurator& configurator, DisplayID display)
        : connection_(connection)
        , configurator_(configurator)
        , display_(display)
    {
    }

    DisplayID displayID() override { return display_; }

    bool canChangeOrientation() override
    {
        auto snap = connection_.snapshot();
        const RandrOutput* o = snap ? snap->online(display_) : nullptr;
        return o && (snap->crtcOf(*o)->rotations & kEveryRotation) == kEveryRotation;
    }

    void setOrientation(int degrees) override
    {
        const std::uint16_t bit = rotationBit(degrees);
        if (!bit)
            throw PanelRaised("no such angle");
        if (configurator_.rotate(display_, bit) != kSuccess)
            throw PanelRaised("the X server did not turn the display");
    }

private:
    RandrConnection& connection_;
    X11Configurator& configurator_;
    const DisplayID display_;
};

} // namespace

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

bool X11PanelRotation::instancesRespond(const std::string& selector)
{
    return selector == kInitSelector || selector == kDisplayIDSelector || selector == kCanRotateSelector
        || selector == kSetOrientationSelector;
}

std::unique_ptr<RotationPanel> X11PanelRotation::makePanel(DisplayID display)
{
    auto snap = connection_.snapshot();
    if (!snap || !snap->online(display))
        return nullptr;
    return std::make_unique<X11RotationPanel>(connection_, configurator_, display);
}

} // namespace vantile::platform::x11

#include "platform/kde/kde_panel_rotation.h"

#include "platform/kde/kde_configurator.h"
#include "platform/kde/output_connection.h"

namespace vantile::platform::kde {
namespace {

class KdeRotationPanel final : public RotationPanel {
public:
    KdeRotationPanel(OutputConnection& connection, KdeConfigurator& configurator, DisplayID display)
        : connection_(connection)
        , configurator_(configurator)
        , display_(display)
    {
    }

    DisplayID displayID() override { return display_; }

    bool canChangeOrientation() override
    {
        auto snap = connection_.snapshot();
        return snap && snap->online(display_);
    }

    void setOrientation(int degrees) override
    {
        if (degrees != 0 && degrees != 90 && degrees != 180 && degrees != 270)
            throw PanelRaised("no such angle");
        if (configurator_.rotate(display_, degrees) != kSuccess)
            throw PanelRaised("the compositor did not turn the display");
    }

private:
    OutputConnection& connection_;
    KdeConfigurator& configurator_;
    const DisplayID display_;
};

} // namespace

bool KdePanelRotation::instancesRespond(const std::string& selector)
{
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

/*
 * Assembles the KDE platform from one output connection. The platform owns the connection and a
 * Services bundle whose members hold references to it. One configurator serves both configuration
 * and display enabling, and the rotation panels reach it through that same instance. Transfer
 * tables and screen capture are absent services.
 */
#include "platform/kde/kde_platform.h"

#include "platform/absent_services.h"
#include "platform/backlight_service.h"
#include "platform/display_enabling.h"
#include "platform/display_information.h"
#include "platform/kde/kde_configurator.h"
#include "platform/kde/kde_desktop_screens.h"
#include "platform/kde/kde_display_information.h"
#include "platform/kde/kde_panel_rotation.h"
#include "platform/kde/kde_screen_directory.h"
#include "platform/kde/no_screen_capture.h"
#include "platform/linuxhw/desktop_screen_list.h"
#include "platform/online_displays.h"

namespace vantile::platform::kde {

// ---- the platform ----

namespace {

linuxhw::PanelBacklight::BuiltInTest builtInTest(OutputConnection& c)
{
    // The lambda holds the connection by reference, so it is usable only while that connection
    // lives; a display counts as built in only when it is both online and built in.
    return [&c](DisplayID id) {
        auto snap = c.snapshot();
        const OutputDevice* o = snap ? snap->online(id) : nullptr;
        return o && snap->builtIn(*o);
    };
}

} // namespace

struct KdePlatform::Services {
    // configurator is constructed before panelRotation, which takes a reference to it; the member
    // order below is what guarantees this.
    Services(OutputConnection& c, const std::string& socket)
        : screens(c)
        , configurator(c, socket)
        , panelRotation(c, configurator)
        , displayInformation(c)
        , desktopScreens(c)
    {
    }
    KdeScreenDirectory screens;
    KdeConfigurator configurator;
    KdePanelRotation panelRotation;
    KdeDisplayInformation displayInformation;
    KdeDesktopScreens desktopScreens;
    absent::NoTransferTables transferTables;
    NoScreenCapture screenCapture;
};

std::unique_ptr<KdePlatform> KdePlatform::open(const std::string& socket, std::string* why, const std::string& sysfs)
{
    auto connection = OutputConnection::open(socket, why);
    if (!connection)
        return nullptr;
    return std::unique_ptr<KdePlatform>(new KdePlatform(std::move(connection), socket, sysfs));
}

KdePlatform::KdePlatform(std::unique_ptr<OutputConnection> connection, const std::string& socket,
                         const std::string& sysfs)
    : DesktopPlatform(builtInTest(*connection), sysfs)
    , connection_(std::move(connection))
    , displays_(*connection_)
    , services_(std::make_unique<Services>(*connection_, socket))
{
}

KdePlatform::~KdePlatform() = default;

ScreenDirectory& KdePlatform::screens() { return services_->screens; }
DisplayConfigurator& KdePlatform::configurator() { return services_->configurator; }
PanelRotation& KdePlatform::panelRotation() { return services_->panelRotation; }
DisplayInformation& KdePlatform::displayInformation() { return services_->displayInformation; }
DisplayEnabling& KdePlatform::displayEnabling() { return services_->configurator; }
DesktopScreens& KdePlatform::desktopScreens() { return services_->desktopScreens; }
TransferTables& KdePlatform::transferTables() { return services_->transferTables; }
ScreenCapture& KdePlatform::screenCapture() { return services_->screenCapture; }

} // namespace vantile::platform::kde

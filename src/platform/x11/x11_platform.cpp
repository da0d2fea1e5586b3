/*
 * Builds the X11 platform on one RandR connection. open connects, the constructor gives the
 * desktop base a built-in test, and Services holds the RandR-backed services, all bound to that
 * connection. The accessors return references into Services. The configurator serves both as
 * configurator and as display enabling, and the transfer tables serve both as transfer tables and
 * as gamma ramps. connection_ is declared before displays_ and services_, so it is built first and
 * destroyed last.
 */
#include "platform/x11/x11_platform.h"

#include "platform/absent_services.h"
#include "platform/backlight_service.h"
#include "platform/display_enabling.h"
#include "platform/display_information.h"
#include "platform/linuxhw/desktop_screen_list.h"
#include "platform/online_displays.h"
#include "platform/x11/x11_configurator.h"
#include "platform/x11/x11_desktop_screens.h"
#include "platform/x11/x11_display_information.h"
#include "platform/x11/x11_panel_rotation.h"
#include "platform/x11/x11_screen_capture.h"
#include "platform/x11/x11_screen_directory.h"
#include "platform/x11/x11_transfer_tables.h"
#include "platform/x11/x11_virtual_displays.h"

#include <mutex>

namespace vantile::platform::x11 {

// ---- the platform ----

namespace {

std::shared_ptr<const RandrSnapshot> read(RandrConnection& c) { return c.snapshot(); }

// The test captures the connection by reference and reads a snapshot on each call, so the
// connection must outlive it. Only a display that is online can count as built in.
linuxhw::PanelBacklight::BuiltInTest builtInTest(RandrConnection& c)
{
    return [&c](DisplayID id) {
        auto snap = read(c);
        const RandrOutput* o = snap ? snap->online(id) : nullptr;
        return o && snap->builtIn(*o);
    };
}

} // namespace

// What X11 does not have answers as absent (the shared absent services).
struct X11Platform::Services {
    // Members are built in declaration order, so configurator exists before panelRotation and
    // virtualDisplays take it or its guardian.
    Services(RandrConnection& c, const std::string& display)
        : screens(c)
        , configurator(c, display)
        , panelRotation(c, configurator)
        , displayInformation(c)
        , desktopScreens(c)
        , transferTables(c)
        , screenCapture(c, display)
        , virtualDisplays(c, configurator.guardian())
    {
        // Ramps the application installs come back after a crash too.
        transferTables.setHoldCallbacks(
            [this](DisplayID, std::uint32_t crtc, const GammaRamps&) {
                // The first callback takes a hold of kind kRampKind on the CRTC in the
                // configurator's guardian, and the second callback releases that hold for the
                // CRTC.
                return configurator.guardian().hold(kRampKind, crtc);
            },
            [this](DisplayID, std::uint32_t crtc) { configurator.guardian().release(kRampKind, crtc); });
    }
    X11ScreenDirectory screens;
    X11Configurator configurator;
    X11PanelRotation panelRotation;
    X11DisplayInformation displayInformation;
    X11DesktopScreens desktopScreens;
    X11TransferTables transferTables;
    X11ScreenCapture screenCapture;
    X11VirtualDisplays virtualDisplays;
};

// On failure RandrConnection::open fills error and no platform is returned.
std::unique_ptr<X11Platform> X11Platform::open(const std::string& display, std::string* error)
{
    auto connection = RandrConnection::open(display, error);
    if (!connection)
        return nullptr;
    // new is used because the constructor is private, out of make_unique's reach.
    return std::unique_ptr<X11Platform>(new X11Platform(std::move(connection), display));
}

// builtInTest gets *connection before the pointer moves into connection_. The object itself stays
// where it is, so the reference the test holds remains valid.
X11Platform::X11Platform(std::unique_ptr<RandrConnection> connection, const std::string& display)
    : DesktopPlatform(builtInTest(*connection), "/sys")
    , connection_(std::move(connection))
    , displays_(*connection_)
    , services_(std::make_unique<Services>(*connection_, display))
{
}

// Defined here, where Services is complete, so the unique_ptr can delete it.
X11Platform::~X11Platform() = default;

ScreenDirectory& X11Platform::screens() { return services_->screens; }
DisplayConfigurator& X11Platform::configurator() { return services_->configurator; }
PanelRotation& X11Platform::panelRotation() { return services_->panelRotation; }
DisplayInformation& X11Platform::displayInformation() { return services_->displayInformation; }
DisplayEnabling& X11Platform::displayEnabling() { return services_->configurator; }
DesktopScreens& X11Platform::desktopScreens() { return services_->desktopScreens; }
TransferTables& X11Platform::transferTables() { return services_->transferTables; }
X11TransferTables& X11Platform::gammaRamps() { return services_->transferTables; }
ScreenCapture& X11Platform::screenCapture() { return services_->screenCapture; }
VirtualDisplayClasses& X11Platform::virtualDisplays() { return services_->virtualDisplays; }

} // namespace vantile::platform::x11

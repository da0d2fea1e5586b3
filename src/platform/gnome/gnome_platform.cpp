/*
 * Assembles the GNOME platform around one bus to the display configuration, followed from opening
 * and shared by reference by every service built here. The services live in a private struct
 * declared after the bus, so they are destroyed before it. Screencast services come from a maker
 * installed for the whole process before opening. Each platform copies that maker when it is built
 * and calls it at most once, on first need. Without one, capture answers as absent and virtual
 * displays fall back to the base platform's.
 */
#include "platform/gnome/gnome_platform.h"

#include "platform/absent_services.h"
#include "platform/display_enabling.h"
#include "platform/display_information.h"
#include "platform/edid_facts.h"
#include "platform/gnome/gnome_configurator.h"
#include "platform/gnome/gnome_desktop_screens.h"
#include "platform/gnome/gnome_display_information.h"
#include "platform/gnome/gnome_panel_rotation.h"
#include "platform/gnome/gnome_screen_directory.h"
#include "platform/linuxhw/desktop_screen_list.h"
#include "platform/online_displays.h"

#include <atomic>
#include <utility>

namespace vantile::platform::gnome {

// ---- the platform ----

namespace {

// Where the screencast services are not installed: a build without PipeWire.
constexpr char kNoCapture[] = "This build of Vantile has no PipeWire, which it needs to stream GNOME's displays.";

// Atomic, so installScreencast may run on another thread than open; only the value read at
// construction counts for a platform.
std::atomic<ScreencastMaker> screencastMaker{nullptr};

std::string drmFolder(const std::string& sysfs) { return sysfs + "/class/drm"; }

// The test reads the state at each call, so it answers for the state at that moment; it refers to
// the bus the platform owns.
linuxhw::PanelBacklight::BuiltInTest builtInTest(DisplayConfigBus& bus)
{
    return [&bus](DisplayID id) {
        const std::optional<MutterState> state = bus.state();
        const MutterMonitor* m = state ? state->online(id) : nullptr;
        return m && m->builtIn;
    };
}

} // namespace

struct GnomePlatform::Services {
    // Member order matters: the configurator is declared before panelRotation, which takes it by
    // reference here.
    Services(DisplayConfigBus& bus, const std::string& sysfs)
        : screens(bus)
        , configurator(bus)
        , panelRotation(bus, configurator)
        , displayInformation(bus, drmFolder(sysfs))
        , desktopScreens(bus)
        , screenCapture(kNoCapture)
    {
    }
    GnomeScreenDirectory screens;
    GnomeConfigurator configurator;
    GnomePanelRotation panelRotation;
    GnomeDisplayInformation displayInformation;
    GnomeDesktopScreens desktopScreens;
    absent::NoTransferTables transferTables;
    absent::NoCapture screenCapture;
    std::unique_ptr<ScreencastServices> screencast;
    ScreencastMaker maker = nullptr;
};

void installScreencast(ScreencastMaker maker) { screencastMaker = maker; }

std::unique_ptr<GnomePlatform> GnomePlatform::open(const std::string& address, std::string* error,
                                                   const std::string& sysfs)
{
    auto bus = DisplayConfigBus::open(address, error);
    if (!bus)
        return nullptr;
    bus->follow();
    return std::unique_ptr<GnomePlatform>(new GnomePlatform(std::move(bus), sysfs));
}

GnomePlatform::GnomePlatform(std::unique_ptr<DisplayConfigBus> bus, const std::string& sysfs)
    : DesktopPlatform(builtInTest(*bus), sysfs)
    , bus_(std::move(bus))
    , displays_(*bus_, drmFolder(sysfs))
    , services_(std::make_unique<Services>(*bus_, sysfs))
{
    // Copied once; installing another maker afterwards does not affect this platform.
    services_->maker = screencastMaker;
}

ScreencastServices* GnomePlatform::screencast()
{
    // std::exchange clears the maker before calling it, so it runs once; if it returns null, later
    // calls keep the absent fallbacks.
    if (!services_->screencast && services_->maker)
        services_->screencast = std::exchange(services_->maker, nullptr)(*bus_);
    return services_->screencast.get();
}

GnomePlatform::~GnomePlatform() = default;

ScreenDirectory& GnomePlatform::screens() { return services_->screens; }
DisplayConfigurator& GnomePlatform::configurator() { return services_->configurator; }
GnomeConfigurator& GnomePlatform::gnomeConfigurator() { return services_->configurator; }
PanelRotation& GnomePlatform::panelRotation() { return services_->panelRotation; }
DisplayInformation& GnomePlatform::displayInformation() { return services_->displayInformation; }
DisplayEnabling& GnomePlatform::displayEnabling() { return services_->configurator; }
DesktopScreens& GnomePlatform::desktopScreens() { return services_->desktopScreens; }
TransferTables& GnomePlatform::transferTables() { return services_->transferTables; }
ScreenCapture& GnomePlatform::screenCapture()
{
    ScreencastServices* made = screencast();
    return made ? made->screenCapture() : services_->screenCapture;
}

VirtualDisplayClasses& GnomePlatform::virtualDisplays()
{
    ScreencastServices* made = screencast();
    return made ? made->virtualDisplays() : DesktopPlatform::virtualDisplays();
}

// Clearing the maker keeps screencast() from replacing what is set here, even when it is null.
void GnomePlatform::setScreencast(std::unique_ptr<ScreencastServices> screencast)
{
    services_->screencast = std::move(screencast);
    services_->maker = nullptr;
}

} // namespace vantile::platform::gnome

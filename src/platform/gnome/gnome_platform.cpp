#include "platform/gnome/gnome_platform.h"

#include "platform/absent_services.h"
#include "platform/display_enabling.h"
#include "platform/display_information.h"
#include "platform/edid_facts.h"
#include "platform/gnome/gnome_configurator.h"
#include "platform/gnome/monitor_identity.h"
#include "platform/linuxhw/desktop_screen_list.h"
#include "platform/online_displays.h"

namespace vantile::platform::gnome {
namespace {

constexpr char kNoCapture[] =
    "GNOME on Wayland does not let Vantile capture a display, so display streams need an X11 session.";

class GnomeScreenDirectory final : public ScreenDirectory {
public:
    explicit GnomeScreenDirectory(DisplayConfigBus& bus) : bus_(bus) { }
    std::vector<ScreenInfo> screens() override
    {
        std::vector<ScreenInfo> list;
        const std::optional<MutterState> state = bus_.state();
        if (!state)
            return list;
        for (DisplayID id : state->onlineIds())
            if (const MutterMonitor* m = state->monitor(id); !m->displayName.empty())
                list.push_back({double(id), m->displayName});
        return list;
    }
    Value colorDeviceDescription(const std::string& uuid) override
    {
        const std::optional<MutterState> state = bus_.state();
        if (state)
            for (const MutterMonitor& m : state->monitors)
                if (state->uuid(m) == uuid && !m.displayName.empty())
                    return m.displayName;
        return std::monostate{};
    }

private:
    DisplayConfigBus& bus_;
};

class GnomeDisplayInformation final : public DisplayInformation {
public:
    GnomeDisplayInformation(DisplayConfigBus& bus, std::string drm) : bus_(bus), drm_(std::move(drm)) { }
    std::optional<InfoDictionary> createInfoDictionary(DisplayID display) override
    {
        const std::optional<MutterState> state = bus_.state();
        const MutterMonitor* m = state ? state->online(display) : nullptr;
        if (!m)
            return std::nullopt;
        InfoDictionary info;
        if (Bytes edid = readEdid(drm_, m->connector); !edid.empty())
            info[kEDIDKey] = std::move(edid);
        return info;
    }

private:
    DisplayConfigBus& bus_;
    const std::string drm_;
};

// Windows are placed in the layout's space; the primary logical monitor comes first.
class GnomeDesktopScreens final : public linuxhw::DesktopScreenList {
public:
    explicit GnomeDesktopScreens(DisplayConfigBus& bus) : bus_(bus) { }
    std::vector<DesktopScreen> screens() override
    {
        std::vector<DesktopScreen> list;
        const std::optional<MutterState> state = bus_.state();
        if (!state)
            return list;
        const DisplayID main = state->mainDisplay();
        for (DisplayID id : state->onlineIds()) {
            if (state->mirrorSource(id))
                continue;
            const MutterMonitor& m = *state->monitor(id);
            DesktopScreen screen;
            screen.number = id;
            screen.frame = screen.visibleFrame = state->bounds(id);
            screen.backingScale = state->logicalOf(m.connector)->scale;
            screen.localizedName = m.displayName.empty() ? m.connector : m.displayName;
            add(list, screen, id == main);
        }
        return list;
    }

private:
    DisplayConfigBus& bus_;
};

// Turning a monitor through its logical monitor's transform; the compositor can turn any
// monitor it shows. A turn it does not show raises, so it is never taken as done.
class GnomeRotationPanel final : public RotationPanel {
public:
    GnomeRotationPanel(DisplayConfigBus& bus, GnomeConfigurator& configurator, DisplayID display)
        : bus_(bus), configurator_(configurator), display_(display)
    {
    }
    DisplayID displayID() override { return display_; }
    bool canChangeOrientation() override
    {
        const std::optional<MutterState> state = bus_.state();
        return state && state->online(display_);
    }
    void setOrientation(int degrees) override
    {
        const std::optional<MutterState> state = bus_.state();
        const MutterMonitor* m = state ? state->online(display_) : nullptr;
        if (!m)
            throw PanelRaised("the display is not shown");
        const std::optional<std::uint32_t> transform = transformFor(degrees, state->logicalOf(m->connector)->transform);
        if (!transform)
            throw PanelRaised("no such angle");
        try {
            if (configurator_.rotate(display_, *transform) == kSuccess)
                return;
        } catch (const std::exception& e) {
            throw PanelRaised(e.what());
        }
        throw PanelRaised("GNOME did not turn the display");
    }

private:
    DisplayConfigBus& bus_;
    GnomeConfigurator& configurator_;
    const DisplayID display_;
};

class GnomePanelRotation final : public PanelRotation {
public:
    GnomePanelRotation(DisplayConfigBus& bus, GnomeConfigurator& configurator) : bus_(bus), configurator_(configurator)
    {
    }
    bool instancesRespond(const std::string& selector) override
    {
        return selector == kInitSelector || selector == kDisplayIDSelector || selector == kCanRotateSelector
            || selector == kSetOrientationSelector;
    }
    std::unique_ptr<RotationPanel> makePanel(DisplayID display) override
    {
        const std::optional<MutterState> state = bus_.state();
        if (!state || !state->online(display))
            return nullptr;
        return std::make_unique<GnomeRotationPanel>(bus_, configurator_, display);
    }

private:
    DisplayConfigBus& bus_;
    GnomeConfigurator& configurator_;
};

} // namespace

// ---- the platform ----

namespace {

std::string drmFolder(const std::string& sysfs) { return sysfs + "/class/drm"; }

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
};

std::unique_ptr<GnomePlatform> GnomePlatform::open(const std::string& address, std::string* error,
                                                   const std::string& sysfs)
{
    auto bus = DisplayConfigBus::open(address, error);
    if (!bus)
        return nullptr;
    return std::unique_ptr<GnomePlatform>(new GnomePlatform(std::move(bus), sysfs));
}

GnomePlatform::GnomePlatform(std::unique_ptr<DisplayConfigBus> bus, const std::string& sysfs)
    : DesktopPlatform(builtInTest(*bus), sysfs)
    , bus_(std::move(bus))
    , displays_(*bus_, drmFolder(sysfs))
    , services_(std::make_unique<Services>(*bus_, sysfs))
{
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
ScreenCapture& GnomePlatform::screenCapture() { return services_->screenCapture; }

} // namespace vantile::platform::gnome

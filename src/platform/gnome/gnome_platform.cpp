#include "platform/gnome/gnome_platform.h"

#include "platform/absent_services.h"
#include "platform/display_enabling.h"
#include "platform/display_information.h"
#include "platform/edid_facts.h"
#include "platform/gnome/gnome_configurator.h"
#include "platform/linuxhw/desktop_screen_list.h"
#include "platform/online_displays.h"

#include <QDir>
#include <QFile>

namespace vantile::platform::gnome {
namespace {

constexpr char kNoCapture[] =
    "GNOME on Wayland does not let Vantile capture a display, so display streams need an X11 session.";

// The EDID of a monitor from its DRM connector ("card0-DP-1/edid"); empty when there is none.
Bytes readEdid(const std::string& drm, const std::string& connector)
{
    const QString suffix = QLatin1Char('-') + QString::fromStdString(connector);
    const QDir folder(QString::fromStdString(drm));
    for (const QString& entry : folder.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (!entry.startsWith(QLatin1String("card")) || !entry.endsWith(suffix))
            continue;
        // Only "cardN-CONNECTOR": the card's number, then the connector's whole name.
        const QString card = entry.left(entry.size() - suffix.size()).mid(4);
        bool number = false;
        card.toUInt(&number);
        if (!number)
            continue;
        QFile file(folder.filePath(entry + QLatin1String("/edid")));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray bytes = file.read(32768);
        if (!bytes.isEmpty())
            return Bytes(bytes.begin(), bytes.end());
    }
    return {};
}

// The identity numbers of a monitor: its connector's EDID's, else those GNOME gives.
EdidFacts identity(const std::string& drm, const MutterState& state, const MutterMonitor& m)
{
    if (std::optional<EdidFacts> facts = platform::readEdid(readEdid(drm, m.connector)))
        return *facts;
    return {{state.vendorNumber(m), state.modelNumber(m), state.serialNumber(m)}, {}};
}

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

// ---- display services ----

DisplayID GnomeDisplayServices::mainDisplay()
{
    const std::optional<MutterState> state = bus_.state();
    return state ? state->mainDisplay() : 0;
}

std::int32_t GnomeDisplayServices::onlineDisplays(std::uint32_t capacity, DisplayID* ids, std::uint32_t* count)
{
    const std::optional<MutterState> state = bus_.state();
    if (!state)
        return kFailure;
    return listOnlineDisplays(state->onlineIds(), capacity, ids, count);
}

#define VANTILE_GNOME_QUERY(fallback, expr)                                                                            \
    {                                                                                                                  \
        const std::optional<MutterState> state = bus_.state();                                                         \
        const MutterMonitor* m = state ? state->online(id) : nullptr;                                                  \
        if (!m)                                                                                                        \
            return fallback;                                                                                           \
        return expr;                                                                                                   \
    }

bool GnomeDisplayServices::isOnline(DisplayID id) VANTILE_GNOME_QUERY(false, true)
bool GnomeDisplayServices::isActive(DisplayID id) VANTILE_GNOME_QUERY(false, true)
bool GnomeDisplayServices::isBuiltin(DisplayID id) VANTILE_GNOME_QUERY(false, m->builtIn)
bool GnomeDisplayServices::isMain(DisplayID id) VANTILE_GNOME_QUERY(false, state->mainDisplay() == id)
std::uint32_t GnomeDisplayServices::vendorNumber(DisplayID id) VANTILE_GNOME_QUERY(0u, identity(drm_, *state, *m).vendor)
std::uint32_t GnomeDisplayServices::modelNumber(DisplayID id) VANTILE_GNOME_QUERY(0u, identity(drm_, *state, *m).model)
std::uint32_t GnomeDisplayServices::serialNumber(DisplayID id) VANTILE_GNOME_QUERY(0u, identity(drm_, *state, *m).serial)
DisplayID GnomeDisplayServices::mirrorSource(DisplayID id) VANTILE_GNOME_QUERY(0u, state->mirrorSource(id))
bool GnomeDisplayServices::isInMirrorSet(DisplayID id) VANTILE_GNOME_QUERY(false, state->inMirrorSet(id))
Rect GnomeDisplayServices::bounds(DisplayID id) VANTILE_GNOME_QUERY(Rect{}, state->globalBounds(id))
double GnomeDisplayServices::rotation(DisplayID id) VANTILE_GNOME_QUERY(0.0, state->rotation(id))
std::optional<std::string> GnomeDisplayServices::uuid(DisplayID id)
    VANTILE_GNOME_QUERY(std::optional<std::string>{}, state->uuid(*m))
ModeRef GnomeDisplayServices::currentMode(DisplayID id) VANTILE_GNOME_QUERY(ModeRef{}, state->currentMode(id))

#undef VANTILE_GNOME_QUERY

Size GnomeDisplayServices::screenSize(DisplayID)
{
    // The service does not tell a monitor's physical size.
    return {};
}

std::optional<std::vector<ModeRef>> GnomeDisplayServices::allModes(DisplayID id, bool)
{
    const std::optional<MutterState> state = bus_.state();
    if (!state || !state->online(id))
        return std::nullopt;
    return state->allModes(id);
}

DisplayID GnomeDisplayServices::displayForUuid(const std::string& uuid)
{
    const std::optional<MutterState> state = bus_.state();
    if (!state)
        return 0;
    for (const MutterMonitor& m : state->monitors)
        if (state->uuid(m) == uuid)
            return m.id;
    return 0;
}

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

#include "platform/kde/kde_platform.h"

#include "platform/absent_services.h"
#include "platform/backlight_service.h"
#include "platform/display_enabling.h"
#include "platform/display_information.h"
#include "platform/kde/kde_configurator.h"
#include "platform/kde/kde_panel_rotation.h"
#include "platform/linuxhw/backlight_panel.h"
#include "platform/linuxhw/desktop_private_names.h"
#include "platform/linuxhw/i2c_framebuffers.h"

namespace vantile::platform::kde {
namespace {

class KdeScreenDirectory final : public ScreenDirectory {
public:
    explicit KdeScreenDirectory(OutputConnection& c) : connection_(c) { }
    std::vector<ScreenInfo> screens() override
    {
        std::vector<ScreenInfo> list;
        auto snap = connection_.snapshot();
        if (!snap)
            return list;
        for (DisplayID id : snap->onlineIds())
            list.push_back({double(id), snap->screenName(*snap->device(id))});
        return list;
    }
    Value colorDeviceDescription(const std::string& uuid) override
    {
        auto snap = connection_.snapshot();
        if (!snap)
            return std::monostate{};
        for (const OutputDevice& d : snap->devices)
            if (snap->uuid(d) == uuid)
                return snap->screenName(d);
        return std::monostate{};
    }

private:
    OutputConnection& connection_;
};

class KdeDisplayInformation final : public DisplayInformation {
public:
    explicit KdeDisplayInformation(OutputConnection& c) : connection_(c) { }
    std::optional<InfoDictionary> createInfoDictionary(DisplayID display) override
    {
        auto snap = connection_.snapshot();
        const OutputDevice* d = snap ? snap->online(display) : nullptr;
        if (!d)
            return std::nullopt;
        InfoDictionary info;
        if (!d->edid.empty())
            info[kEDIDKey] = d->edid;
        return info;
    }

private:
    OutputConnection& connection_;
};

// The screens windows are placed on: the enabled outputs, the main one first.
class KdeDesktopScreens final : public DesktopScreens {
public:
    explicit KdeDesktopScreens(OutputConnection& c) : connection_(c) { }
    std::vector<DesktopScreen> screens() override
    {
        std::vector<DesktopScreen> list;
        auto snap = connection_.snapshot();
        if (!snap)
            return list;
        const DisplayID main = snap->mainDisplay();
        for (DisplayID id : snap->onlineIds()) {
            const OutputDevice& d = *snap->device(id);
            DesktopScreen screen;
            screen.number = id;
            screen.frame = screen.visibleFrame = snap->globalBounds(id);
            screen.backingScale = d.scale;
            screen.localizedName = snap->screenName(d);
            if (id == main)
                list.insert(list.begin(), screen);
            else
                list.push_back(screen);
        }
        return list;
    }
    std::optional<std::size_t> mainScreen() override
    {
        return screens().empty() ? std::nullopt : std::optional<std::size_t>(0);
    }
    double statusBarThickness() override { return 0; }

private:
    OutputConnection& connection_;
};

// What the compositor's protocols do not offer answers as absent (the shared absent services);
// capture answers at once, with a sentence of its own.
class NoScreenCapture final : public ScreenCapture {
public:
    bool preflightAccess() override { return true; }
    bool requestAccess() override { return true; }
    void shareableContent(bool, bool, ContentHandler done) override
    {
        done(std::nullopt, CaptureError{kNotImplemented, "KDE Plasma on Wayland does not let Vantile capture a display, "
                                                         "so display streams need an X11 session."});
    }
    std::shared_ptr<CaptureStream> makeStream(const CaptureFilter&, const CaptureConfiguration&, StopHandler) override
    {
        return nullptr;
    }
};

} // namespace

// ---- display services ----

DisplayID KdeDisplayServices::mainDisplay()
{
    auto snap = connection_.snapshot();
    return snap ? snap->mainDisplay() : 0;
}

std::int32_t KdeDisplayServices::onlineDisplays(std::uint32_t capacity, DisplayID* ids, std::uint32_t* count)
{
    auto snap = connection_.snapshot();
    if (!snap)
        return kFailure;
    std::uint32_t n = 0;
    for (DisplayID id : snap->onlineIds()) {
        if (ids && capacity > 0) {
            if (n == capacity)
                break;
            ids[n] = id;
        }
        ++n;
    }
    if (count)
        *count = n;
    return kSuccess;
}

#define VANTILE_KDE_QUERY(fallback, expr)                                                                              \
    {                                                                                                                  \
        auto snap = connection_.snapshot();                                                                            \
        const OutputDevice* o = snap ? snap->online(id) : nullptr;                                                     \
        if (!o)                                                                                                        \
            return fallback;                                                                                           \
        return expr;                                                                                                   \
    }

bool KdeDisplayServices::isOnline(DisplayID id) VANTILE_KDE_QUERY(false, true)
bool KdeDisplayServices::isActive(DisplayID id) VANTILE_KDE_QUERY(false, true)
bool KdeDisplayServices::isBuiltin(DisplayID id) VANTILE_KDE_QUERY(false, snap->builtIn(*o))
bool KdeDisplayServices::isMain(DisplayID id) VANTILE_KDE_QUERY(false, snap->mainDisplay() == id)
std::uint32_t KdeDisplayServices::vendorNumber(DisplayID id)
    VANTILE_KDE_QUERY(0u, readEdid(o->edid).value_or(EdidFacts{}).vendor)
std::uint32_t KdeDisplayServices::modelNumber(DisplayID id)
    VANTILE_KDE_QUERY(0u, readEdid(o->edid).value_or(EdidFacts{}).model)
std::uint32_t KdeDisplayServices::serialNumber(DisplayID id)
    VANTILE_KDE_QUERY(0u, readEdid(o->edid).value_or(EdidFacts{}).serial)
// The protocol has no mirroring.
DisplayID KdeDisplayServices::mirrorSource(DisplayID) { return 0; }
bool KdeDisplayServices::isInMirrorSet(DisplayID) { return false; }
Rect KdeDisplayServices::bounds(DisplayID id) VANTILE_KDE_QUERY(Rect{}, snap->globalBounds(id))
double KdeDisplayServices::rotation(DisplayID id) VANTILE_KDE_QUERY(0.0, snap->rotation(*o))
Size KdeDisplayServices::screenSize(DisplayID id)
    VANTILE_KDE_QUERY(Size{}, (Size{double(o->physicalWidth), double(o->physicalHeight)}))
std::optional<std::string> KdeDisplayServices::uuid(DisplayID id)
    VANTILE_KDE_QUERY(std::optional<std::string>{}, snap->uuid(*o))
ModeRef KdeDisplayServices::currentMode(DisplayID id) VANTILE_KDE_QUERY(ModeRef{}, snap->currentMode(id))

std::optional<std::vector<ModeRef>> KdeDisplayServices::allModes(DisplayID id, bool)
{
    auto snap = connection_.snapshot();
    if (!snap || !snap->online(id))
        return std::nullopt;
    return snap->allModes(id);
}

DisplayID KdeDisplayServices::displayForUuid(const std::string& uuid)
{
    auto snap = connection_.snapshot();
    if (!snap)
        return 0;
    for (const OutputDevice& d : snap->devices)
        if (snap->uuid(d) == uuid)
            return d.id;
    return 0;
}

// ---- the platform ----

struct KdePlatform::Services {
    Services(OutputConnection& c, const std::string& socket, const std::string& sysfs)
        : backlight(
            [&c](DisplayID id) {
                auto snap = c.snapshot();
                const OutputDevice* o = snap ? snap->online(id) : nullptr;
                return o && snap->builtIn(*o);
            },
            sysfs)
        , privateNames(backlight)
        , screens(c)
        , configurator(c, socket)
        , framebufferI2C(std::make_unique<linuxhw::LinuxFramebufferI2C>(
              linuxhw::LinuxFramebufferI2C::Roots {sysfs, "/dev"}, std::make_shared<linuxhw::SystemI2CDeviceCalls>()))
        , panelRotation(c, configurator)
        , displayInformation(c)
        , displayEnabling(configurator)
        , desktopScreens(c)
    {
    }
    absent::NoModeTable windowServer;
    linuxhw::PanelBacklight backlight; // before the private names that ask it
    linuxhw::DesktopPrivateNames privateNames;
    KdeScreenDirectory screens;
    KdeConfigurator configurator;
    // The monitors' DDC/CI channels, through the kernel's i2c-dev interface.
    std::unique_ptr<FramebufferI2C> framebufferI2C;
    KdePanelRotation panelRotation;
    KdeDisplayInformation displayInformation;
    KdeDisplayEnabling displayEnabling;
    KdeDesktopScreens desktopScreens;
    absent::NoSystemEvents systemEvents;
    absent::NoTransferTables transferTables;
    absent::NoHDR hdrSwitch;
    NoScreenCapture screenCapture;
    absent::NoVirtualDisplays virtualDisplays;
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
    : connection_(std::move(connection))
    , displays_(*connection_)
    , services_(std::make_unique<Services>(*connection_, socket, sysfs))
{
}

KdePlatform::~KdePlatform() = default;

WindowServerModes& KdePlatform::windowServer() { return services_->windowServer; }
PrivateNames& KdePlatform::privateNames() { return services_->privateNames; }
ScreenDirectory& KdePlatform::screens() { return services_->screens; }
DisplayConfigurator& KdePlatform::configurator() { return services_->configurator; }
FramebufferI2C& KdePlatform::framebufferI2C() { return *services_->framebufferI2C; }
void KdePlatform::setFramebufferI2C(std::unique_ptr<FramebufferI2C> i2c) { services_->framebufferI2C = std::move(i2c); }
BacklightService& KdePlatform::backlight() { return services_->backlight; }
PanelRotation& KdePlatform::panelRotation() { return services_->panelRotation; }
DisplayInformation& KdePlatform::displayInformation() { return services_->displayInformation; }
DisplayEnabling& KdePlatform::displayEnabling() { return services_->displayEnabling; }
DesktopScreens& KdePlatform::desktopScreens() { return services_->desktopScreens; }
SystemEvents& KdePlatform::systemEvents() { return services_->systemEvents; }
TransferTables& KdePlatform::transferTables() { return services_->transferTables; }
HDRSwitch& KdePlatform::hdrSwitch() { return services_->hdrSwitch; }
ScreenCapture& KdePlatform::screenCapture() { return services_->screenCapture; }
VirtualDisplayClasses& KdePlatform::virtualDisplays() { return services_->virtualDisplays; }

} // namespace vantile::platform::kde

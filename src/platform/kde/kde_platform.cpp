#include "platform/kde/kde_platform.h"

#include "platform/absent_services.h"
#include "platform/backlight_service.h"
#include "platform/display_enabling.h"
#include "platform/display_information.h"
#include "platform/kde/kde_configurator.h"
#include "platform/kde/kde_panel_rotation.h"
#include "platform/linuxhw/desktop_screen_list.h"
#include "platform/online_displays.h"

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
class KdeDesktopScreens final : public linuxhw::DesktopScreenList {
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
            add(list, screen, id == main);
        }
        return list;
    }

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

// ---- the platform ----

namespace {

linuxhw::PanelBacklight::BuiltInTest builtInTest(OutputConnection& c)
{
    return [&c](DisplayID id) {
        auto snap = c.snapshot();
        const OutputDevice* o = snap ? snap->online(id) : nullptr;
        return o && snap->builtIn(*o);
    };
}

} // namespace

struct KdePlatform::Services {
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

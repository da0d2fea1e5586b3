#include "app/desktop/desktop_shell.h"

#include "app/desktop/desktop_activation.h"
#include "app/desktop/desktop_dimming.h"
#include "app/desktop/tray_status_item.h"
#include "app/desktop/x11_hot_keys.h"
#include "app/desktop/xinput_click_monitor.h"
#include "platform/xdg_autostart.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFile>
#include <QUrl>

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

namespace vantile {

namespace {

// Desktops without a way to see other applications' clicks: the panel then hides through its
// own controls and the status item only.
class NoClickMonitor final : public platform::GlobalClickMonitor {
public:
    std::uint64_t install(std::function<void(const platform::ClickEvent&)>) override { return 0; }
    void remove(std::uint64_t) override { }
};

// The cursor as the window system reports it; the desktop shares the global display space.
class CursorLocation final : public platform::PointerLocation {
public:
    platform::Point location() override
    {
        const QPoint at = QCursor::pos();
        return {double(at.x()), double(at.y())};
    }
};

} // namespace

DesktopShell::DesktopShell()
    : activation_(std::make_unique<DesktopActivation>())
    , pointer_(std::make_unique<CursorLocation>())
    , loginItems_(std::make_unique<platform::XdgAutostart>(platform::XdgAutostart::defaultFolder(),
                                                          QFile::encodeName(QCoreApplication::applicationFilePath()).toStdString()))
    , dimming_(std::make_unique<DesktopDimmingOverlays>())
    , hotKeys_(std::make_unique<X11HotKeys>())
{
    if (XInputClickMonitor::available())
        clicks_ = std::make_unique<XInputClickMonitor>();
    else
        clicks_ = std::make_unique<NoClickMonitor>();
}

DesktopShell::~DesktopShell() = default;

std::unique_ptr<platform::StatusItem> DesktopShell::createStatusItem()
{
    return std::make_unique<TrayStatusItem>();
}

void DesktopShell::openURL(const std::string& url)
{
    QDesktopServices::openUrl(QUrl(QString::fromStdString(url), QUrl::StrictMode));
}

platform::ActivationPolicy& DesktopShell::activation()
{
    return *activation_;
}

platform::PointerLocation& DesktopShell::pointer()
{
    return *pointer_;
}

platform::DimmingOverlays& DesktopShell::dimming()
{
    return *dimming_;
}

platform::GlobalHotKeys& DesktopShell::hotKeys()
{
    return *hotKeys_;
}

std::vector<platform::RealScreen> DesktopShell::realScreens()
{
    auto rect = [](const QRect& r) { return platform::Rect{double(r.x()), double(r.y()), double(r.width()), double(r.height())}; };
    std::vector<platform::RealScreen> screens;
    QScreen* primary = QGuiApplication::primaryScreen();
    if (primary)
        screens.push_back({rect(primary->geometry()), rect(primary->availableGeometry())});
    for (QScreen* screen : QGuiApplication::screens())
        if (screen != primary)
            screens.push_back({rect(screen->geometry()), rect(screen->availableGeometry())});
    return screens;
}

} // namespace vantile

/*
 * Builds the Linux desktop's shell services. Each service object is made once in the constructor
 * and handed out by reference for the shell's lifetime. Global clicks come from XInput when it is
 * available, and otherwise from a monitor that reports none. Login items go to the XDG autostart
 * folder, naming this executable. The constructor installs toQtSpace as the platform's
 * window-space conversion, and the destructor removes it.
 */
#include "app/desktop/desktop_shell.h"

#include "app/desktop/desktop_activation.h"
#include "app/desktop/desktop_cursor_location.h"
#include "app/desktop/desktop_dimming.h"
#include "app/desktop/no_click_monitor.h"
#include "app/desktop/qt_window_space.h"
#include "app/desktop/tray_status_item.h"
#include "app/desktop/x11_hot_keys.h"
#include "app/desktop/xinput_click_monitor.h"
#include "platform/window_space.h"
#include "platform/xdg_autostart.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFile>
#include <QUrl>

#include <QGuiApplication>
#include <QScreen>

namespace vantile {

DesktopShell::DesktopShell()
    : activation_(std::make_unique<DesktopActivation>())
    , pointer_(std::make_unique<DesktopCursorLocation>())
    , loginItems_(std::make_unique<platform::XdgAutostart>(platform::XdgAutostart::defaultFolder(),
                                                          QFile::encodeName(QCoreApplication::applicationFilePath()).toStdString()))
    , dimming_(std::make_unique<DesktopDimmingOverlays>())
    , hotKeys_(std::make_unique<X11HotKeys>())
{
    if (XInputClickMonitor::available())
        clicks_ = std::make_unique<XInputClickMonitor>();
    else
        clicks_ = std::make_unique<NoClickMonitor>();
    // The platform's screens are the window system's pixels; the windows are Qt's.
    platform::setWindowSpace(toQtSpace);
}

DesktopShell::~DesktopShell()
{
    // An empty function removes the conversion the constructor installed.
    platform::setWindowSpace({});
}

std::unique_ptr<platform::StatusItem> DesktopShell::createStatusItem()
{
    return std::make_unique<TrayStatusItem>();
}

void DesktopShell::openURL(const std::string& url)
{
    // StrictMode parsing leaves a malformed string as an invalid URL rather than one QUrl has
    // tolerantly corrected.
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
    // The primary screen always comes first, then the rest in Qt's order; with no primary screen
    // the list holds only the others.
    QScreen* primary = QGuiApplication::primaryScreen();
    if (primary)
        screens.push_back({rect(primary->geometry()), rect(primary->availableGeometry())});
    for (QScreen* screen : QGuiApplication::screens())
        if (screen != primary)
            screens.push_back({rect(screen->geometry()), rect(screen->availableGeometry())});
    return screens;
}

} // namespace vantile

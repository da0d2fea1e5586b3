#include "app/run_application.h"

#include "app/desktop/desktop_shell.h"
#include "app/display_server.h"
#include "app/ovra_application.h"
#include "app/quit_signals.h"
#include "app/single_instance.h"
#include "state/user_defaults.h"
#include "ui/paint_threads.h"
#include "ui/symbols.h"
#include "ui/view_style.h"

#include <QApplication>
#include <QSettings>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace vantile {

int runApplication(int& argc, char** argv)
{
    // On a Wayland desktop the windows go through XWayland where it runs, so that the menu panel
    // can be placed under the status item and overlays on their display.
    auto variable = [](const char* name) { return std::string(std::getenv(name) ? std::getenv(name) : ""); };
    if (variable("XDG_SESSION_TYPE") == "wayland" && !variable("DISPLAY").empty() && !std::getenv("QT_QPA_PLATFORM"))
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    // Without a display server Qt would end the process with an abort; this says why instead.
    if (!displayServerReachable()) {
        std::fputs("vantile: no display server is reachable (neither DISPLAY nor WAYLAND_DISPLAY names one that "
                   "answers); the application needs an X11 or Wayland session.\n",
                   stderr);
        return 1;
    }
    QApplication app(argc, argv);
    ui::limitPaintThreads();
    ui::installViewStyle();
    QApplication::setApplicationName(QStringLiteral("vantile"));
    QApplication::setOrganizationName(QStringLiteral("Vantile"));
    QApplication::setApplicationVersion(QStringLiteral(VANTILE_VERSION));
    QApplication::setWindowIcon(ui::Symbols::applicationIcon());
    // The application keeps running with no window open.
    QApplication::setQuitOnLastWindowClosed(false);

    SingleInstance instance;
    const bool showMenu = QApplication::arguments().contains(QStringLiteral("--show-menu"));
    if (!instance.claim(showMenu ? SingleInstance::Request::showMenu : SingleInstance::Request::reopen))
        return 0;
    QuitSignals quitSignals;

    UserDefaults defaults(std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                                      QStringLiteral("Vantile"), QStringLiteral("Vantile")));
    DesktopShell shell;
    OvraApplication delegate(defaults, shell);
    QObject::connect(&instance, &SingleInstance::reopenRequested, &delegate, [&delegate] { delegate.reopen(); });
    QObject::connect(&instance, &SingleInstance::menuRequested, &delegate, [&delegate] { delegate.openMenu(); });
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &delegate, [&delegate] { delegate.terminate(); });
    // Launching finishes on the first turn of the event loop.
    const QStringList arguments = QApplication::arguments();
    QMetaObject::invokeMethod(&delegate, [&delegate, arguments] { delegate.launch(arguments); }, Qt::QueuedConnection);
    QApplication::exec();
    delegate.terminate();
    return 0;
}

} // namespace vantile

// Places the windows Vantile puts on a display itself, on the X server it runs on, with Qt
// scaled as its environment says, for the window-space test: a dimming overlay over the output
// named by its second argument, a picture-in-picture window of the output named by its third
// with the pointer over the second, and a full-screen stream of the third onto the second. Once
// they are on screen it writes one line per window to the file named by its first argument
// ("overlay 1234", "picture 1235", "full 1236", the X window ids); then it runs until ended.
#include "app/desktop/desktop_dimming.h"
#include "app/desktop/qt_window_space.h"
#include "platform/display_services.h"
#include "platform/fake/shell_fakes.h"
#include "platform/window_space.h"
#include "probes/probe_report.h"
#include "stream/display_streams.h"
#include "stream/window/stream_window.h"

#include "probes/x11_probe.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <exception>
#include <memory>
#include <string>

using namespace vantile;

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 4)
        return 2;
    const QString reportPath = QString::fromLocal8Bit(argv[1]);
    auto report = [reportPath](const QString& line) { reportLine(reportPath, line); };
#ifdef VANTILE_HAVE_X11_PLATFORM
    std::unique_ptr<platform::x11::X11Platform> platform = openProbePlatform(reportPath);
    if (!platform)
        return 1;
    platform::ScopedPlatform installed(*platform);
    platform::setWindowSpace(toQtSpace);
    const platform::DisplayID target = outputNamed(*platform, argv[2]);
    const platform::DisplayID source = outputNamed(*platform, argv[3]);

    DesktopDimmingOverlays overlays;
    std::unique_ptr<platform::DimmingOverlay> overlay;
    for (const platform::DesktopScreen& s : platform->desktopScreens().screens())
        if (s.number == std::int64_t(target)) {
            overlay = overlays.create(s.frame);
            overlay->setOpacity(0.4);
            overlay->orderFront();
        }

    // The pointer over the target output, where Qt has it.
    platform::fake::FakePointerLocation pointer;
    for (QScreen* s : QGuiApplication::screens())
        if (s->name() == QLatin1String(argv[2]))
            pointer.at = {double(s->geometry().center().x()), double(s->geometry().center().y())};
    DisplayStreams streams;
    StreamWindows windows;
    streams.setWindowSystem(&windows, &pointer);
    auto body = [&]() -> async::Task<> {
        try {
            co_await streams.open(source, std::nullopt);
            co_await streams.open(source, target);
        } catch (const std::exception& e) {
            report(QStringLiteral("error %1").arg(QString::fromUtf8(e.what())));
        }
    };
    async::spawn(std::move(body));

    QTimer poll;
    int settled = 0;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* dimming = nullptr;
        StreamWindow* picture = nullptr;
        StreamWindow* full = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (!w->isVisible())
                continue;
            if (w->windowTitle() == QLatin1String("Vantile Dimming"))
                dimming = w;
            if (auto* s = qobject_cast<StreamWindow*>(w))
                (s->fullScreen() ? full : picture) = s;
        }
        // A few turns more, for the windows to take their places.
        if (!dimming || !picture || !full || ++settled < 5)
            return;
        poll.stop();
        report(QStringLiteral("overlay %1").arg(dimming->winId()));
        report(QStringLiteral("picture %1").arg(picture->winId()));
        report(QStringLiteral("full %1").arg(full->winId()));
    });
    poll.start(100);
    return app.exec();
#else
    report(QStringLiteral("error no X11 platform"));
    return 1;
#endif
}

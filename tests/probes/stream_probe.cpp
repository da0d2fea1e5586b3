// Watches an output of the X server it runs on in picture in picture, for the X11 capture
// test: the window opens where the pointer would be at the point its third and fourth
// arguments give, and once the picture is on screen (turned a quarter clockwise where a fifth
// argument says "turn") it writes one line to the file named by its second argument: whether
// the server shows the picture itself, and the window's id. It then runs until it is ended.
#include "platform/display_services.h"
#include "platform/fake/shell_fakes.h"
#include "probes/probe_report.h"
#include "stream/display_streams.h"
#include "stream/window/stream_canvas.h"
#include "stream/window/stream_window.h"

#include "probes/x11_probe.h"

#include <QApplication>
#include <QTimer>

#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <string>

using namespace vantile;

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 5)
        return 2;
    const QString reportPath = QString::fromLocal8Bit(argv[2]);
    auto report = [reportPath](const QString& line) { reportLine(reportPath, line); };
#ifdef VANTILE_HAVE_X11_PLATFORM
    std::unique_ptr<platform::x11::X11Platform> platform = openProbePlatform(reportPath);
    if (!platform)
        return 1;
    const platform::DisplayID source = outputNamed(*platform, argv[1]);
    platform::ScopedPlatform installed(*platform);
    DisplayStreams streams;
    StreamWindows windows;
    platform::fake::FakePointerLocation pointer;
    pointer.at = {std::atof(argv[3]), std::atof(argv[4])};
    streams.setWindowSystem(&windows, &pointer);
    auto body = [&]() -> async::Task<> {
        try {
            co_await streams.open(source, std::nullopt);
        } catch (const std::exception& e) {
            report(QStringLiteral("error %1").arg(QString::fromUtf8(e.what())));
        }
    };
    async::spawn(std::move(body));
    const bool turn = argc > 5 && std::strcmp(argv[5], "turn") == 0;
    QTimer poll;
    int settled = 0;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* s = qobject_cast<StreamWindow*>(w); s && s->isVisible() && s->canvas()->backingBuffer()) {
                // A few frames, for the window to be on screen and shown into.
                if (++settled == 5 && turn)
                    s->canvas()->changeFraming(FramingAction::rotation(1));
                if (settled < 10)
                    return;
                poll.stop();
                report((s->canvas()->shownByServer() ? QStringLiteral("shown by the server ") : QStringLiteral("drawn by the view "))
                       + QString::number(s->winId()));
                return;
            }
    });
    poll.start(100);
    return app.exec();
#else
    report(QStringLiteral("error no X11 platform"));
    return 1;
#endif
}

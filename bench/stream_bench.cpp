// A picture-in-picture stream of a 3840 × 2160 simulated display into its 480 × 270 window, on
// the real event loop: frames per second delivered to the picture view and painted, and the
// main thread's processor time per frame (the simulated capture renders its pictures on the
// main thread too, so that share is measured on its own as well).

#include "platform/display_services.h"
#include "platform/sim/capture_picture.h"
#include "platform/sim/sim_platform.h"
#include "platform/sim/world.h"
#include "stream/display_streams.h"
#include "stream/window/stream_canvas.h"
#include "stream/window/stream_window.h"

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <ctime>

using namespace vantile;
namespace sim = platform::sim;

namespace {

double threadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

class PaintCounter final : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

void quiet(QtMsgType, const QMessageLogContext&, const QString&) { }

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    qInstallMessageHandler(quiet);
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 5;

    sim::WorldModel model;
    sim::SimDisplay display;
    display.id = 1;
    display.screenName = "Wide Monitor";
    display.modes = {sim::SimMode{1, 3840, 2160, 3840, 2160, 60}};
    display.currentMode = 1;
    model.displays = {display};
    sim::SimPlatform platform(sim::World::inMemory(model));
    platform::ScopedPlatform installed(platform);

    DisplayStreams streams;
    StreamWindows windows;
    streams.setWindowSystem(&windows, nullptr);
    auto body = [&streams]() -> async::Task<> { co_await streams.open(1, std::nullopt); };
    async::spawn(std::move(body));
    // Until the first picture is on screen.
    StreamWindow* window = nullptr;
    for (int i = 0; i < 200 && !(window && window->canvas()->backingBuffer()); ++i) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* s = qobject_cast<StreamWindow*>(w))
                window = s;
    }
    if (!window || !window->canvas()->backingBuffer()) {
        std::fprintf(stderr, "the stream did not start\n");
        return 1;
    }
    PaintCounter counter;
    window->canvas()->installEventFilter(&counter);
    const auto& counts = platform.screenCapture().counters();
    const int frames0 = counts.frames, dropped0 = counts.dropped;

    const double cpu0 = threadSeconds();
    const auto wall0 = std::chrono::steady_clock::now();
    QEventLoop loop;
    QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
    loop.exec();
    const double cpu = threadSeconds() - cpu0;
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
    const int frames = counts.frames - frames0;
    const int dropped = counts.dropped - dropped0;

    // The simulated capture's own share: one 1920 × 1080 picture.
    platform::FrameBuffer frame;
    frame.width = 1920;
    frame.height = 1080;
    sim::CapturePicture picture;
    const sim::PictureScene scene{1, 3840, 2160, 24};
    picture.render(scene, 0, frame);
    const int renders = 200;
    const double r0 = threadSeconds();
    for (int i = 1; i <= renders; ++i)
        picture.render(scene, std::uint64_t(i), frame);
    const double render = (threadSeconds() - r0) / renders;

    std::printf("window %d x %d, capture %d x %d, %.1f s\n", window->width(), window->height(), frame.width, frame.height, wall);
    std::printf("frames delivered to the picture view   %8.1f per second (%d dropped)\n", frames / wall, dropped);
    std::printf("paints of the picture view             %8.1f per second\n", counter.paints / wall);
    std::printf("main thread per frame, all told        %8.3f ms (%.1f %% of one core)\n", 1000 * cpu / frames, 100 * cpu / wall);
    std::printf("  of which the simulated capture       %8.3f ms\n", 1000 * render);
    std::printf("  showing and painting the frame       %8.3f ms\n", 1000 * (cpu / frames - render));
    streams.stopAll();
    QApplication::processEvents();
    return 0;
}

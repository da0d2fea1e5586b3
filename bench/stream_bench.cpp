// Display streams on the real event loop, as Google Benchmark programs report them.
//
// BM_SimulatedPictureInPicture: a 3840 × 2160 simulated display into its picture-in-picture
// window; frames delivered and painted per second and the main thread's time per frame.
//
// BM_X11PictureInPicture, BM_X11FullScreenStream and BM_FfmpegX11Grab(60): a 1920 × 1080 output
// of the dummy X server with a moving picture on it, watched in picture in picture at 30 frames
// a second or full screen on the 1280 × 720 output beside it at 60 (as full-screen streams run),
// against ffmpeg's x11grab reading the same area at the same rate into a null sink. All report
// the process's processor time per delivered frame (cpu_ms_per_frame), measured once the stream
// runs so that neither side's start is counted, the wake-ups of its threads per frame (on a
// virtual machine each one costs processor time of its own, often more than the work it wakes
// up for), the X server's own processor time per frame (server_cpu_ms_per_frame): it copies
// the screen for both, and for Vantile it also scales the picture into the window where it can
// (the view then paints nothing, and paints_per_second stays near zero), and the two together
// (total_cpu_ms_per_frame).
//
// BM_GnomePictureInPicture: the same on GNOME: a 1920 × 1080 monitor of a headless mutter, on
// which a Wayland client bounces a ball over its whole area, streamed through the compositor's
// screencast over PipeWire into picture in picture at 30 frames a second, with the same
// counters; server_cpu_ms_per_frame is the compositor's own processor time per frame (it
// renders the monitor and copies each frame into PipeWire's shared memory).

#include "platform/display_services.h"
#include "platform/fake/shell_fakes.h"
#include "platform/sim/capture_picture.h"
#include "platform/sim/sim_platform.h"
#include "platform/sim/world.h"
#include "stream/display_streams.h"
#include "stream/window/stream_canvas.h"
#include "stream/window/stream_window.h"
#include "ui/paint_threads.h"

#ifdef VANTILE_HAVE_X11_PLATFORM
#include "platform/x11/x11_platform.h"
#include "platform/x11/x11_screen_capture.h"
#include "support/dummy_x_server.h"

#include <xcb/xcb.h>
#endif

#ifdef VANTILE_HAVE_GNOME_SCREENCAST
#include "platform/gnome/gnome_platform.h"
#include "platform/gnome/screencast/gnome_screen_capture.h"
#include "platform/gnome/screencast/mutter_screencast.h"
#include "support/mutter_session.h"
#endif

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace vantile;
namespace sim = platform::sim;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kCaptureWidth = 1920, kCaptureHeight = 1080, kRate = 30;
constexpr double kMeasuredSeconds = 4;

double threadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

double processSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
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

void runLoop(double seconds)
{
    QEventLoop loop;
    QTimer::singleShot(int(seconds * 1000), &loop, &QEventLoop::quit);
    loop.exec();
}

// The stream window of the open stream once its first picture is on screen; none after `ms`.
StreamWindow* firstPicture(int ms)
{
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    while (Clock::now() < end) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* s = qobject_cast<StreamWindow*>(w); s && s->canvas()->backingBuffer())
                return s;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return nullptr;
}

void BM_SimulatedPictureInPicture(benchmark::State& state)
{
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
    StreamWindow* window = firstPicture(2000);
    if (!window) {
        state.SkipWithError("the simulated stream did not start");
        streams.stopAll();
        return;
    }
    PaintCounter counter;
    window->canvas()->installEventFilter(&counter);
    const auto& counts = platform.screenCapture().counters();
    double cpu = 0, wall = 0;
    int frames = 0, dropped = 0;
    for (auto _ : state) {
        const int frames0 = counts.frames, dropped0 = counts.dropped;
        const double cpu0 = threadSeconds();
        const auto wall0 = Clock::now();
        runLoop(kMeasuredSeconds);
        cpu += threadSeconds() - cpu0;
        wall += std::chrono::duration<double>(Clock::now() - wall0).count();
        frames += counts.frames - frames0;
        dropped += counts.dropped - dropped0;
    }
    streams.stopAll();
    QApplication::processEvents();

    // The simulated capture's own share of the main thread: one 1920 × 1080 picture.
    platform::FrameBuffer frame;
    frame.width = 1920;
    frame.height = 1080;
    sim::CapturePicture picture;
    const sim::PictureScene scene{1, 3840, 2160, 24};
    picture.render(scene, 0, frame);
    const int renders = 50;
    const double r0 = threadSeconds();
    for (int i = 1; i <= renders; ++i)
        picture.render(scene, std::uint64_t(i), frame);
    const double render = (threadSeconds() - r0) / renders;

    const double perFrame = frames > 0 ? cpu / frames : 0;
    state.counters["frames_per_second"] = frames / wall;
    state.counters["dropped"] = dropped;
    state.counters["paints_per_second"] = counter.paints / wall;
    state.counters["main_ms_per_frame"] = 1000 * perFrame;
    state.counters["capture_render_ms"] = 1000 * render;
    state.counters["showing_ms_per_frame"] = 1000 * (perFrame - render);
}

#ifdef VANTILE_HAVE_X11_PLATFORM

// The dummy server of the whole program, or why there is none.
std::unique_ptr<test::DummyXServer> server;
std::string noServer;

constexpr const char* kMovingPicture = "--moving-picture";

// The moving picture, in a process of its own so that its time is not counted: a grey output
// over which a coloured rectangle bounces sixty times a second.
int movePicture(const char* display)
{
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    int screenNumber = 0;
    xcb_connection_t* c = xcb_connect(display, &screenNumber);
    if (xcb_connection_has_error(c))
        return 1;
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screenNumber && it.rem; ++i)
        xcb_screen_next(&it);
    const xcb_window_t window = xcb_generate_id(c);
    const std::uint32_t values[] = {0x707070, 1};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, it.data->root, 0, 0, kCaptureWidth, kCaptureHeight, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
    xcb_map_window(c, window);
    const xcb_gcontext_t grey = xcb_generate_id(c), colour = xcb_generate_id(c);
    const std::uint32_t greyValue[] = {0x707070}, colourValue[] = {0xe05a20};
    xcb_create_gc(c, grey, window, XCB_GC_FOREGROUND, greyValue);
    xcb_create_gc(c, colour, window, XCB_GC_FOREGROUND, colourValue);
    constexpr int side = 300;
    int x = 0, y = 0, dx = 13, dy = 7;
    auto next = Clock::now();
    for (;;) {
        const xcb_rectangle_t old{std::int16_t(x), std::int16_t(y), side, side};
        x += dx;
        y += dy;
        if (x < 0 || x + side > kCaptureWidth)
            dx = -dx;
        if (y < 0 || y + side > kCaptureHeight)
            dy = -dy;
        const xcb_rectangle_t now{std::int16_t(x), std::int16_t(y), side, side};
        xcb_poly_fill_rectangle(c, window, grey, 1, &old);
        xcb_poly_fill_rectangle(c, window, colour, 1, &now);
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
        if (xcb_connection_has_error(c))
            return 0;
        next += std::chrono::microseconds(1000000 / 60);
        std::this_thread::sleep_until(next);
    }
}

// A child process; ended with the object.
class Child {
public:
    // A pipe from the child's standard output is kept when asked for; its errors show.
    Child(std::vector<std::string> args, bool readOutput)
    {
        int fds[2] = {-1, -1};
        if (readOutput && ::pipe2(fds, O_CLOEXEC) != 0)
            return;
        const pid_t parent = ::getpid();
        pid_ = ::fork();
        if (pid_ == 0) {
            if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent)
                ::_exit(127);
            const int null = ::open("/dev/null", O_RDWR);
            ::dup2(null, 0);
            ::dup2(readOutput ? fds[1] : null, 1);
            std::vector<char*> argv;
            for (std::string& a : args)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execvp(argv[0], argv.data());
            ::_exit(127);
        }
        if (readOutput) {
            ::close(fds[1]);
            output_ = fds[0];
        }
    }
    ~Child()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
        if (output_ >= 0)
            ::close(output_);
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    pid_t pid() const { return pid_; }

    // The next line of its output; none at its end or after `ms`.
    std::optional<std::string> line(int ms)
    {
        const auto end = Clock::now() + std::chrono::milliseconds(ms);
        for (;;) {
            if (const std::size_t n = buffered_.find('\n'); n != std::string::npos) {
                std::string l = buffered_.substr(0, n);
                buffered_.erase(0, n + 1);
                return l;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
            pollfd p{output_, POLLIN, 0};
            if (left <= 0 || ::poll(&p, 1, int(left)) <= 0)
                return std::nullopt;
            char chunk[4096];
            const ssize_t got = ::read(output_, chunk, sizeof chunk);
            if (got <= 0)
                return std::nullopt;
            buffered_.append(chunk, std::size_t(got));
        }
    }

private:
    pid_t pid_ = -1;
    int output_ = -1;
    std::string buffered_;
};

std::unique_ptr<Child> startMovingPicture()
{
    return std::make_unique<Child>(std::vector<std::string>{"/proc/self/exe", kMovingPicture, server->display()}, false);
}

// What the scheduler counted for every thread of a process so far: processor time in seconds
// and the times a thread was put on a processor (about once per wake-up).
struct Scheduled {
    double seconds = 0;
    long runs = 0;
};
Scheduled scheduled(pid_t pid)
{
    Scheduled total;
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        std::ifstream in(task.path() / "schedstat");
        double ns = 0, waited = 0;
        long runs = 0;
        if (in >> ns >> waited >> runs) {
            total.seconds += ns / 1e9;
            total.runs += runs;
        }
    }
    return total;
}

// Streams the source into picture in picture (its first picture within `startMs`), measures
// it and ends it: the process's processor time and wake-ups per delivered frame (`delivered`
// counts them), paints, and the processor time per frame of the process that makes the
// pictures (the X server, the compositor).
void measureStream(benchmark::State& state, platform::DisplayID source,
                   std::optional<platform::DisplayID> destination, const std::function<int()>& delivered,
                   pid_t server, int startMs)
{
    DisplayStreams streams;
    StreamWindows windows;
    // The window opens on the output beside the watched one, as it would under the pointer
    // there, so that it does not show in its own picture.
    platform::fake::FakePointerLocation pointer;
    pointer.at = {kCaptureWidth + 100, 100};
    streams.setWindowSystem(&windows, &pointer);
    std::string thrown;
    auto body = [&]() -> async::Task<> {
        try {
            co_await streams.open(source, destination);
        } catch (const std::exception& e) {
            thrown = e.what();
        }
    };
    async::spawn(std::move(body));
    StreamWindow* window = firstPicture(startMs);
    if (!window) {
        state.SkipWithError(("the stream did not start: " + thrown).c_str());
        streams.stopAll();
        return;
    }
    PaintCounter counter;
    window->canvas()->installEventFilter(&counter);
    runLoop(0.5);
    double cpu = 0, wall = 0, serverCpu = 0;
    int frames = 0, paints = 0;
    long runs = 0;
    for (auto _ : state) {
        const int frames0 = delivered(), paints0 = counter.paints;
        const long runs0 = scheduled(::getpid()).runs;
        const double server0 = scheduled(server).seconds;
        const double cpu0 = processSeconds();
        const auto wall0 = Clock::now();
        runLoop(kMeasuredSeconds);
        cpu += processSeconds() - cpu0;
        wall += std::chrono::duration<double>(Clock::now() - wall0).count();
        frames += delivered() - frames0;
        paints += counter.paints - paints0;
        runs += scheduled(::getpid()).runs - runs0;
        serverCpu += scheduled(server).seconds - server0;
    }
    streams.stopAll();
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (!frames) {
        state.SkipWithError("no frame was delivered");
        return;
    }
    state.counters["cpu_ms_per_frame"] = 1000 * cpu / frames;
    state.counters["frames_per_second"] = frames / wall;
    state.counters["paints_per_second"] = paints / wall;
    state.counters["cpu_percent"] = 100 * cpu / wall;
    state.counters["wakeups_per_frame"] = double(runs) / frames;
    state.counters["server_cpu_ms_per_frame"] = 1000 * serverCpu / frames;
    state.counters["total_cpu_ms_per_frame"] = 1000 * (cpu + serverCpu) / frames;
}

// Output DUMMY0 streamed at 30 frames a second: into its picture-in-picture window, or full
// screen onto the output named.
void streamOnServer(benchmark::State& state, const std::optional<std::string>& onto)
{
    if (!server) {
        state.SkipWithError(("no dummy X server: " + noServer).c_str());
        return;
    }
    std::string error;
    std::unique_ptr<platform::x11::X11Platform> platform = platform::x11::X11Platform::open(server->display(), &error);
    if (!platform) {
        state.SkipWithError(("the X11 platform did not open: " + error).c_str());
        return;
    }
    platform::DisplayID source = 0;
    std::optional<platform::DisplayID> destination;
    for (const platform::ScreenInfo& s : platform->screens().screens()) {
        if (s.localizedName == "DUMMY0")
            source = platform::DisplayID(std::get<double>(s.number));
        if (onto && s.localizedName == *onto)
            destination = platform::DisplayID(std::get<double>(s.number));
    }
    if (onto && !destination) {
        state.SkipWithError(("the dummy X server shows no " + *onto).c_str());
        return;
    }
    auto& capture = dynamic_cast<platform::x11::X11ScreenCapture&>(platform->screenCapture());
    platform::ScopedPlatform installed(*platform);
    const std::unique_ptr<Child> mover = startMovingPicture();

    measureStream(state, source, destination, [&capture] { return capture.deliveredPictures(); }, server->pid(), 5000);
}

void BM_X11PictureInPicture(benchmark::State& state) { streamOnServer(state, std::nullopt); }
// Full screen onto the 1280 × 720 output: every frame is the picture made smaller.
void BM_X11FullScreenStream(benchmark::State& state) { streamOnServer(state, "DUMMY1"); }

bool onPath(const char* program)
{
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    for (std::size_t start = 0; start <= dirs.size();) {
        const std::size_t end = std::min(dirs.find(':', start), dirs.size());
        if (::access((dirs.substr(start, end - start) + "/" + program).c_str(), X_OK) == 0)
            return true;
        start = end + 1;
    }
    return false;
}

void ffmpegGrab(benchmark::State& state, int rate)
{
    if (!server) {
        state.SkipWithError(("no dummy X server: " + noServer).c_str());
        return;
    }
    if (!onPath("ffmpeg")) {
        state.SkipWithError("ffmpeg is not installed (Debian package ffmpeg)");
        return;
    }
    const std::unique_ptr<Child> mover = startMovingPicture();
    Child ffmpeg({"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-f", "x11grab", "-framerate",
                  std::to_string(rate), "-video_size", std::to_string(kCaptureWidth) + "x" + std::to_string(kCaptureHeight),
                  "-i", server->display() + "+0,0", "-stats_period", "0.25", "-progress", "pipe:1", "-f", "null", "-"},
                 true);
    // A report of its progress: the frames so far, with the processor time at that moment.
    struct Mark {
        long frames = 0;
        Scheduled cpu;
        Scheduled server;
        Clock::time_point at;
    };
    const auto report = [&ffmpeg]() -> std::optional<Mark> {
        long frames = -1;
        while (std::optional<std::string> line = ffmpeg.line(5000)) {
            if (line->rfind("frame=", 0) == 0)
                frames = std::atol(line->c_str() + 6);
            else if (line->rfind("progress=", 0) == 0 && frames >= 0)
                return Mark{frames, scheduled(ffmpeg.pid()), scheduled(server->pid()), Clock::now()};
        }
        return std::nullopt;
    };
    // Past its start.
    std::optional<Mark> first;
    for (const auto start = Clock::now(); Clock::now() - start < std::chrono::milliseconds(500);)
        if (!(first = report()))
            break;
    if (!first) {
        state.SkipWithError("ffmpeg did not report its progress");
        return;
    }
    double cpu = 0, wall = 0, serverCpu = 0;
    long frames = 0, runs = 0;
    for (auto _ : state) {
        std::optional<Mark> last = first;
        while (last && last->at - first->at < std::chrono::duration<double>(kMeasuredSeconds))
            last = report();
        if (!last) {
            state.SkipWithError("ffmpeg stopped");
            return;
        }
        cpu += last->cpu.seconds - first->cpu.seconds;
        serverCpu += last->server.seconds - first->server.seconds;
        runs += last->cpu.runs - first->cpu.runs;
        wall += std::chrono::duration<double>(last->at - first->at).count();
        frames += last->frames - first->frames;
        first = last;
    }
    if (!frames) {
        state.SkipWithError("ffmpeg delivered no frame");
        return;
    }
    state.counters["cpu_ms_per_frame"] = 1000 * cpu / double(frames);
    state.counters["frames_per_second"] = double(frames) / wall;
    state.counters["cpu_percent"] = 100 * cpu / wall;
    state.counters["wakeups_per_frame"] = double(runs) / double(frames);
    state.counters["server_cpu_ms_per_frame"] = 1000 * serverCpu / double(frames);
    state.counters["total_cpu_ms_per_frame"] = 1000 * (cpu + serverCpu) / double(frames);
}

void BM_FfmpegX11Grab(benchmark::State& state) { ffmpegGrab(state, kRate); }
// At the rate of a full-screen stream.
void BM_FfmpegX11Grab60(benchmark::State& state) { ffmpegGrab(state, 60); }

#ifdef VANTILE_HAVE_GNOME_SCREENCAST

void BM_GnomePictureInPicture(benchmark::State& state)
{
    std::string why;
    const std::unique_ptr<test::MutterSession> session =
        test::MutterSession::start({std::to_string(kCaptureWidth) + "x" + std::to_string(kCaptureHeight), "1280x720"}, &why, true);
    if (!session) {
        state.SkipWithError(("no headless mutter with PipeWire: " + why).c_str());
        return;
    }
    if (!onPath("weston-simple-damage")) {
        state.SkipWithError("weston-simple-damage is not installed (Debian package weston)");
        return;
    }
    std::unique_ptr<platform::gnome::GnomePlatform> platform = platform::gnome::GnomePlatform::open(session->address(), &why);
    if (!platform) {
        state.SkipWithError(("the GNOME platform did not open: " + why).c_str());
        return;
    }
    platform->setScreencast(platform::gnome::makeMutterScreencast(platform->bus(), session->pipewireRemote()));
    auto& capture = dynamic_cast<platform::gnome::GnomeScreenCapture&>(platform->screenCapture());
    platform::ScopedPlatform installed(*platform);
    // The moving picture: a ball bouncing in a window on the monitor.
    session->startClient({"weston-simple-damage", "--width=600", "--height=400"});

    measureStream(state, platform::gnome::connectorIdentifier("Meta-0"), std::nullopt, [&capture] { return capture.deliveredPictures(); },
                  session->compositor(), 10000);
}

#endif

#endif

} // namespace

int main(int argc, char** argv)
{
#ifdef VANTILE_HAVE_X11_PLATFORM
    if (argc == 3 && std::strcmp(argv[1], kMovingPicture) == 0)
        return movePicture(argv[2]);
#endif
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    // The windows go to the dummy server where it runs, as they would on an X11 desktop.
    qputenv("QT_QPA_PLATFORM", "offscreen");
#ifdef VANTILE_HAVE_X11_PLATFORM
    server = test::DummyXServer::start(&noServer);
    if (server && !server->showOutputs()) {
        server.reset();
        noServer = "its outputs could not be laid out";
    }
    if (server) {
        qputenv("DISPLAY", server->display().c_str());
        qputenv("QT_QPA_PLATFORM", "xcb");
    }
#endif
    QApplication app(argc, argv);
    qInstallMessageHandler(quiet);
    // As the application does.
    ui::limitPaintThreads();

    benchmark::RegisterBenchmark("BM_SimulatedPictureInPicture", BM_SimulatedPictureInPicture)->Iterations(1)->Unit(benchmark::kSecond);
#ifdef VANTILE_HAVE_X11_PLATFORM
    benchmark::RegisterBenchmark("BM_X11PictureInPicture", BM_X11PictureInPicture)->Iterations(1)->Unit(benchmark::kSecond);
    benchmark::RegisterBenchmark("BM_X11FullScreenStream", BM_X11FullScreenStream)->Iterations(1)->Unit(benchmark::kSecond);
    benchmark::RegisterBenchmark("BM_FfmpegX11Grab", BM_FfmpegX11Grab)->Iterations(1)->Unit(benchmark::kSecond);
    benchmark::RegisterBenchmark("BM_FfmpegX11Grab60", BM_FfmpegX11Grab60)->Iterations(1)->Unit(benchmark::kSecond);
#endif
#if defined(VANTILE_HAVE_X11_PLATFORM) && defined(VANTILE_HAVE_GNOME_SCREENCAST)
    benchmark::RegisterBenchmark("BM_GnomePictureInPicture", BM_GnomePictureInPicture)->Iterations(1)->Unit(benchmark::kSecond);
#endif
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

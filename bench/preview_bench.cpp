// A mode previewed on each real desktop host (Xorg with the dummy driver, headless mutter,
// kwin's virtual backend), as a person does it from the panel: the time from the request to the
// desktop's answer to the change (apply_ms), and from there to the confirmation's first paint
// (confirm_ms), medians of the runs. Each run is reverted before the next. A host that cannot
// start here is skipped with the reason.

#include "dialogs/confirm_view.h"
#include "platform/display_services.h"
#include "platform/fake/shell_fakes.h"
#include "platform/local_process.h"
#include "state/ovra_state.h"
#include "state/user_defaults.h"

#include "support/dummy_x_server.h"
#include "support/kwin_compositor.h"
#include "support/mutter_session.h"
#include "support/temp_dir.h"

#ifdef VANTILE_HAVE_X11_PLATFORM
#include "platform/x11/x11_platform.h"
#endif
#ifdef VANTILE_HAVE_GNOME_PLATFORM
#include "platform/gnome/gnome_platform.h"
#endif
#ifdef VANTILE_HAVE_KDE_PLATFORM
#include "platform/kde/kde_platform.h"
#endif

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEvent>
#include <QSettings>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace vantile;
using Clock = std::chrono::steady_clock;

namespace {

// Discards every Qt message once main installs it, so Qt's logging stays out of the benchmark's
// output.
void quiet(QtMsgType, const QMessageLogContext&, const QString&) { }

// The desktop's configurator, noting when the last change was answered.
class TimedConfigurator final : public platform::DisplayConfigurator {
public:
    // Forwards every call to the desktop's configurator unchanged; only complete adds anything, a
    // timestamp.
    explicit TimedConfigurator(platform::DisplayConfigurator& inner) : inner_(inner) { }
    std::int32_t begin(platform::ConfigRef* config) override { return inner_.begin(config); }
    std::int32_t configureMode(platform::ConfigRef config, platform::DisplayID display, const platform::ModeRef& mode) override
    {
        return inner_.configureMode(config, display, mode);
    }
    std::int32_t configureMirror(platform::ConfigRef config, platform::DisplayID display, platform::DisplayID source) override
    {
        return inner_.configureMirror(config, display, source);
    }
    std::int32_t configureOrigin(platform::ConfigRef config, platform::DisplayID display, std::int32_t x, std::int32_t y) override
    {
        return inner_.configureOrigin(config, display, x, y);
    }
    std::int32_t cancel(platform::ConfigRef config) override { return inner_.cancel(config); }
    // The stamp is taken after the inner call returns, so it covers the desktop's handling of the
    // commit; each later complete overwrites it, and previewOn reads whichever came last before
    // the confirmation painted.
    std::int32_t complete(platform::ConfigRef config, std::int32_t scope) override
    {
        const std::int32_t result = inner_.complete(config, scope);
        completed = Clock::now();
        return result;
    }
    std::int32_t addReconfigurationCallback(ReconfigurationCallback callback, std::uint64_t* token) override
    {
        return inner_.addReconfigurationCallback(std::move(callback), token);
    }
    std::int32_t removeReconfigurationCallback(std::uint64_t token) override { return inner_.removeReconfigurationCallback(token); }

    // Default-constructed until the first complete, and read by previewOn through
    // TimedPlatform::timed.
    Clock::time_point completed;

private:
    platform::DisplayConfigurator& inner_;
};

// A platform that is the desktop's own but for its timed configurator.
class TimedPlatform final : public platform::Platform {
public:
    // inner_ is declared before configurator_, so the wrapper is built from the desktop's own
    // configurator; every accessor forwards to the desktop except configurator, which hands out
    // the timed wrapper.
    explicit TimedPlatform(platform::Platform& inner) : inner_(inner), configurator_(inner.configurator()) { }
    platform::DisplayServices& displays() override { return inner_.displays(); }
    platform::WindowServerModes& windowServer() override { return inner_.windowServer(); }
    platform::PrivateNames& privateNames() override { return inner_.privateNames(); }
    platform::ScreenDirectory& screens() override { return inner_.screens(); }
    platform::DisplayConfigurator& configurator() override { return configurator_; }
    platform::FramebufferI2C& framebufferI2C() override { return inner_.framebufferI2C(); }
    platform::BacklightService& backlight() override { return inner_.backlight(); }
    platform::PanelRotation& panelRotation() override { return inner_.panelRotation(); }
    platform::DisplayInformation& displayInformation() override { return inner_.displayInformation(); }
    platform::DisplayEnabling& displayEnabling() override { return inner_.displayEnabling(); }
    platform::DesktopScreens& desktopScreens() override { return inner_.desktopScreens(); }
    platform::SystemEvents& systemEvents() override { return inner_.systemEvents(); }
    platform::TransferTables& transferTables() override { return inner_.transferTables(); }
    platform::HDRSwitch& hdrSwitch() override { return inner_.hdrSwitch(); }
    platform::ScreenCapture& screenCapture() override { return inner_.screenCapture(); }
    platform::VirtualDisplayClasses& virtualDisplays() override { return inner_.virtualDisplays(); }

    TimedConfigurator& timed() { return configurator_; }

private:
    platform::Platform& inner_;
    TimedConfigurator configurator_;
};

// Keeps the time of the first paint event it sees until at is reset; previewOn installs it only on
// the confirmation view.
class FirstPaint final : public QObject {
public:
    std::optional<Clock::time_point> at;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && !at)
            at = Clock::now();
        // Returning false lets the paint go on to the view, so watching does not change what is
        // drawn.
        return false;
    }
};

// Pumps the Qt event loop, up to 5 ms a pass with a 1 ms sleep between, until done holds or ms
// elapse, returning whether done held. With a done that never holds it is a fixed pause that still
// delivers events.
bool waitFor(const std::function<bool()>& done, int ms)
{
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (Clock::now() > end)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Takes the values by copy, so sorting leaves the caller's vector in run order; {4, 1, 3, 2} sorts
// to 1, 2, 3, 4 and gives (2 + 3) / 2 = 2.5, an odd count gives the middle value, and no values
// give 0.
double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Each iteration asks the state for a mode change, the preview hook shows a new confirmation view,
// and the run's two times come from the timed configurator's last commit and the view's first
// paint before the preview is ended and reverted.
void previewOn(benchmark::State& state, platform::Platform& desktop)
{
    TimedPlatform platform(desktop);
    platform::ScopedPlatform installed(platform);
    // A guardian is the program itself.
    platform::ScopedExecutable helper{std::string(VANTILE_EXE)};
    test::TempDir dir;
    UserDefaults defaults(std::make_unique<QSettings>(QString::fromStdString((dir / "defaults.ini").string()), QSettings::IniFormat));
    platform::fake::FakeShellServices shell;
    // Declared before confirm, so the view, which is built from this state, is destroyed first on
    // every way out of the function.
    OvraState ovra(defaults, &shell);
    std::unique_ptr<ConfirmView> confirm;
    FirstPaint painted;
    Clock::time_point presented;
    // Called when the state presents a preview: builds the view only when none exists, attaching
    // the paint filter to it, then shows and raises it.
    ovra.presentPreview = [&] {
        presented = Clock::now();
        if (!confirm) {
            confirm = std::make_unique<ConfirmView>(ovra);
            confirm->installEventFilter(&painted);
        }
        confirm->show();
        confirm->raise();
    };
    // Only hides the view; each run destroys it before its request instead.
    ovra.closePreview = [&] {
        if (confirm)
            confirm->hide();
    };
    QString error;
    // Keeps the last message so a run whose confirmation never paints can give it as the skip
    // reason.
    ovra.showMessage = [&](const QString& text) { error = text; };
    ovra.start();
    // Picks the first display with a current mode and the first of its modes that differs, read
    // afresh from the state on each call: with modes A, B, C and B current it gives A; nullopt
    // when no display has a second mode.
    const auto choice = [&]() -> std::optional<std::pair<OvraDisplay, OvraMode>> {
        for (const OvraDisplay& d : ovra.displays())
            for (const OvraMode& m : d.modes)
                if (d.current && m != *d.current)
                    return std::pair(d, m);
        return std::nullopt;
    };
    // Waits up to 5 s for the displays to be listed with such a pair before any run.
    if (!waitFor([&] { return choice().has_value(); }, 5000)) {
        state.SkipWithError("no display with a second mode was listed");
        return;
    }
    std::vector<double> apply, confirmation;
    for (auto _ : state) {
        // Copied out of the optional, so display.current keeps the mode from before the change for
        // the revert wait below.
        const auto [display, mode] = *choice();
        painted.at.reset();
        // A new view each run, so the first paint measured is the new window's, not a repaint of
        // the last run's.
        if (confirm)
            confirm.reset();
        // Stamped just before the request, so apply_ms also counts the state's own work before the
        // commit.
        const Clock::time_point asked = Clock::now();
        ovra.changeMode(display, mode);
        if (!waitFor([&] { return painted.at.has_value(); }, 10000)) {
            state.SkipWithError(("the confirmation did not show: " + error.toStdString()).c_str());
            break;
        }
        // Asked at 0, committed at 40 ms and painted at 55 ms give apply 40 and confirm 15.
        const Clock::time_point applied = platform.timed().completed;
        apply.push_back(std::chrono::duration<double, std::milli>(applied - asked).count());
        confirmation.push_back(std::chrono::duration<double, std::milli>(*painted.at - applied).count());
        ovra.finishPreview(false);
        // Back where it was before the next run.
        waitFor([&] { return choice() && choice()->first.current && *choice()->first.current == *display.current; }, 5000);
        // The revert wait's result is ignored; this fixed 300 ms pause pumps events before the
        // next request either way.
        waitFor([] { return false; }, 300);
    }
    // Medians over the completed runs only; a run that broke off adds nothing, and no completed
    // runs give 0.
    state.counters["apply_ms"] = median(apply);
    state.counters["confirm_ms"] = median(confirmation);
    // Destroys the view while painted, its filter, and the state it was built from still exist.
    confirm.reset();
}

#ifdef VANTILE_HAVE_X11_PLATFORM
// Skipped with the reason when Xorg cannot start or its outputs cannot be shown. server,
// environment and platform are destroyed in reverse order on return, so the platform closes before
// the environment is undone and the server stops.
void BM_X11PreviewMode(benchmark::State& state)
{
    std::string why;
    std::unique_ptr<test::DummyXServer> server = test::DummyXServer::start(&why);
    if (!server || !server->showOutputs()) {
        state.SkipWithError(("needs Xorg with the dummy video driver: " + why).c_str());
        return;
    }
    test::ServerEnvironment environment(*server);
    std::unique_ptr<platform::x11::X11Platform> platform = platform::x11::X11Platform::open(server->display(), &why);
    if (!platform) {
        state.SkipWithError(why.c_str());
        return;
    }
    previewOn(state, *platform);
}
// Five fixed runs per host, timed by wall clock, since the time is spent waiting on the event loop
// and the desktop rather than on this thread's CPU.
BENCHMARK(BM_X11PreviewMode)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

#ifdef VANTILE_HAVE_GNOME_PLATFORM
void BM_GnomePreviewMode(benchmark::State& state)
{
    std::string why;
    // Mutter is started with two outputs of these sizes.
    std::unique_ptr<test::MutterSession> session = test::MutterSession::start({"1920x1080", "1280x1024"}, &why);
    if (!session) {
        state.SkipWithError(("needs headless mutter: " + why).c_str());
        return;
    }
    std::unique_ptr<platform::gnome::GnomePlatform> platform = platform::gnome::GnomePlatform::open(session->address(), &why);
    if (!platform) {
        state.SkipWithError(why.c_str());
        return;
    }
    previewOn(state, *platform);
}
BENCHMARK(BM_GnomePreviewMode)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

#ifdef VANTILE_HAVE_KDE_PLATFORM
void BM_KdePreviewMode(benchmark::State& state)
{
    std::string why;
    std::unique_ptr<test::KwinCompositor> kwin = test::KwinCompositor::start(&why);
    if (!kwin) {
        state.SkipWithError(("needs kwin_wayland: " + why).c_str());
        return;
    }
    // Held between kwin and the platform, so it is undone after the platform closes and before
    // kwin stops.
    test::KwinEnvironment environment(*kwin);
    std::unique_ptr<platform::kde::KdePlatform> platform = platform::kde::KdePlatform::open(kwin->socket(), &why);
    if (!platform) {
        state.SkipWithError(why.c_str());
        return;
    }
    previewOn(state, *platform);
}
BENCHMARK(BM_KdePreviewMode)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

} // namespace

// Initialize takes the benchmark's own flags out of argv before QApplication sees it; any other
// unrecognized flag ends the program with 1.
int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    // The confirmation is a real window, off screen: what is measured is the program's part.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Built after QT_QPA_PLATFORM is set, because Qt picks its platform plugin when the
    // application is constructed; the benchmarks make widgets, so they run within its lifetime.
    QApplication app(argc, argv);
    qInstallMessageHandler(quiet);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

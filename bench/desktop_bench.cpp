// The application on each real desktop host (Xorg with the dummy driver showing two outputs,
// headless mutter and kwin's virtual backend with two each, none with DDC/CI), its windows on
// the dummy X server.
//
// BM_<host>PanelOpen: the menu panel opened by a press on the status item, from the press to
// the panel's last paint (last_paint_ms).
//
// BM_<host>PreviewMode: a mode previewed as a person does it from the panel: the time from the request to the
// desktop's answer to the change (apply_ms), and from there to the confirmation's first paint
// (confirm_ms), medians of the runs, and both for the first run, which also starts the guardian.
// Each run is reverted before the next. A host that cannot start here is skipped with the reason.

#include "app/app_menu_panel.h"
#include "app/ovra_application.h"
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

void quiet(QtMsgType, const QMessageLogContext&, const QString&) { }

// The desktop's configurator, noting when the last change was answered.
class TimedConfigurator final : public platform::DisplayConfigurator {
public:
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

    Clock::time_point completed;

private:
    platform::DisplayConfigurator& inner_;
};

// A platform that is the desktop's own but for its timed configurator.
class TimedPlatform final : public platform::Platform {
public:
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

// The first paint of the confirmation, wherever the application makes it.
class FirstPaint final : public QObject {
public:
    std::optional<Clock::time_point> at;
    bool eventFilter(QObject* target, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && !at && qobject_cast<ConfirmView*>(target))
            at = Clock::now();
        return false;
    }
};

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

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void previewOn(benchmark::State& state, platform::Platform& desktop)
{
    TimedPlatform platform(desktop);
    platform::ScopedPlatform installed(platform);
    // A guardian is the program itself.
    platform::ScopedExecutable helper{std::string(VANTILE_EXE)};
    test::TempDir dir;
    UserDefaults defaults(std::make_unique<QSettings>(QString::fromStdString((dir / "defaults.ini").string()), QSettings::IniFormat));
    platform::fake::FakeShellServices shell;
    OvraApplication application(defaults, shell);
    application.launch({});
    OvraState& ovra = application.ovra();
    FirstPaint painted;
    qApp->installEventFilter(&painted);
    const auto choice = [&]() -> std::optional<std::pair<OvraDisplay, OvraMode>> {
        for (const OvraDisplay& d : ovra.displays())
            for (const OvraMode& m : d.modes)
                if (d.current && m != *d.current)
                    return std::pair(d, m);
        return std::nullopt;
    };
    if (!waitFor([&] { return choice().has_value(); }, 5000)) {
        state.SkipWithError("no display with a second mode was listed");
        return;
    }
    std::vector<double> apply, confirmation;
    for (auto _ : state) {
        const std::pair<OvraDisplay, OvraMode> change = *choice();
        const OvraDisplay& display = change.first;
        painted.at.reset();
        const Clock::time_point asked = Clock::now();
        ovra.changeMode(display, change.second);
        if (!waitFor([&] { return painted.at.has_value(); }, 10000)) {
            state.SkipWithError("the confirmation did not show");
            break;
        }
        const Clock::time_point applied = platform.timed().completed;
        apply.push_back(std::chrono::duration<double, std::milli>(applied - asked).count());
        confirmation.push_back(std::chrono::duration<double, std::milli>(*painted.at - applied).count());
        ovra.finishPreview(false);
        // Back where it was before the next run.
        waitFor([&] { return choice() && choice()->first.current && *choice()->first.current == *display.current; }, 5000);
        waitFor([] { return false; }, 300);
    }
    state.counters["apply_ms"] = median(apply);
    state.counters["confirm_ms"] = median(confirmation);
    // The first preview of a process also starts the guardian.
    if (!apply.empty()) {
        state.counters["first_apply_ms"] = apply.front();
        state.counters["first_confirm_ms"] = confirmation.front();
    }
    qApp->removeEventFilter(&painted);
    application.terminate();
    QApplication::processEvents();
}

// Paints of the menu panel's widgets: the last one's time.
class PanelPaints final : public QObject {
public:
    explicit PanelPaints(OvraApplication& application) : application_(application) { }
    std::optional<Clock::time_point> last;
    bool eventFilter(QObject* target, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            if (auto* widget = qobject_cast<QWidget*>(target); widget && widget->window() == application_.panel())
                last = Clock::now();
        return false;
    }

private:
    OvraApplication& application_;
};

// The menu panel opened by a press on the status item: from the press's arrival to the panel's
// last paint (last_paint_ms, the median), the displays' state already read.
void panelOn(benchmark::State& state, platform::Platform& desktop)
{
    platform::ScopedPlatform installed(desktop);
    platform::ScopedExecutable helper{std::string(VANTILE_EXE)};
    test::TempDir dir;
    UserDefaults defaults(std::make_unique<QSettings>(QString::fromStdString((dir / "defaults.ini").string()), QSettings::IniFormat));
    platform::fake::FakeShellServices shell;
    OvraApplication application(defaults, shell);
    application.launch({});
    shell.statusItem->rect = platform::Rect{1400, 0, 24, 24};
    if (!waitFor([&] { return application.ovra().displays().size() >= 2; }, 5000)) {
        state.SkipWithError("the two displays were not listed");
        return;
    }
    PanelPaints paints(application);
    qApp->installEventFilter(&paints);
    std::vector<double> times;
    for (auto _ : state) {
        paints.last.reset();
        const Clock::time_point pressed = Clock::now();
        shell.statusItem->press(platform::PressKind::Primary, {1410, 10}, platform::shellClock());
        // Whatever the opening paints comes well within this.
        waitFor([] { return false; }, 400);
        if (!paints.last || !application.panel() || !application.panel()->isVisible()) {
            state.SkipWithError("the press did not show the panel");
            break;
        }
        times.push_back(std::chrono::duration<double, std::milli>(*paints.last - pressed).count());
        application.hideMenu();
        waitFor([] { return false; }, 100);
    }
    qApp->removeEventFilter(&paints);
    state.counters["last_paint_ms"] = median(times);
    application.terminate();
    QApplication::processEvents();
}

// The X server the windows are shown on, and the X11 host; none, with the reason, where it
// cannot start (then the windows are off screen).
std::unique_ptr<test::DummyXServer> server;
std::string noServer;

using Measure = void (*)(benchmark::State&, platform::Platform&);

// Measures on the platform opened, or says why none opened.
template <typename DesktopPlatform>
void measureOn(benchmark::State& state, std::unique_ptr<DesktopPlatform> platform, const std::string& why, Measure measure)
{
    if (platform)
        measure(state, *platform);
    else
        state.SkipWithError(why.c_str());
}

#ifdef VANTILE_HAVE_X11_PLATFORM
// The dummy X server's first two outputs.
void onX11(benchmark::State& state, Measure measure)
{
    if (!server) {
        state.SkipWithError(("needs Xorg with the dummy video driver: " + noServer).c_str());
        return;
    }
    if (!server->run("xrandr --output DUMMY2 --off")) {
        state.SkipWithError("the dummy X server's third output stayed on");
        return;
    }
    test::ServerEnvironment environment(*server);
    std::string why;
    measureOn(state, platform::x11::X11Platform::open(server->display(), &why), why, measure);
}
#endif

#ifdef VANTILE_HAVE_GNOME_PLATFORM
void onGnome(benchmark::State& state, Measure measure)
{
    std::string why;
    std::unique_ptr<test::MutterSession> session = test::MutterSession::start({"1920x1080", "1280x1024"}, &why);
    if (!session) {
        state.SkipWithError(("needs headless mutter: " + why).c_str());
        return;
    }
    measureOn(state, platform::gnome::GnomePlatform::open(session->address(), &why), why, measure);
}
#endif

#ifdef VANTILE_HAVE_KDE_PLATFORM
void onKde(benchmark::State& state, Measure measure)
{
    std::string why;
    std::unique_ptr<test::KwinCompositor> kwin = test::KwinCompositor::start(&why);
    if (!kwin) {
        state.SkipWithError(("needs kwin_wayland: " + why).c_str());
        return;
    }
    test::KwinEnvironment environment(*kwin);
    measureOn(state, platform::kde::KdePlatform::open(kwin->socket(), &why), why, measure);
}
#endif

void registerOn(const char* host, void (*on)(benchmark::State&, Measure))
{
    benchmark::RegisterBenchmark((std::string("BM_") + host + "PreviewMode").c_str(), [on](benchmark::State& s) { on(s, previewOn); })
        ->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark((std::string("BM_") + host + "PanelOpen").c_str(), [on](benchmark::State& s) { on(s, panelOn); })
        ->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    // The application's windows are real windows on an X server, as on an X11 desktop.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    server = test::DummyXServer::start(&noServer);
    if (server && !server->showOutputs()) {
        server.reset();
        noServer = "its outputs could not be laid out";
    }
    if (server) {
        qputenv("DISPLAY", server->display().c_str());
        qputenv("QT_QPA_PLATFORM", "xcb");
    }
    QApplication app(argc, argv);
    qInstallMessageHandler(quiet);
#ifdef VANTILE_HAVE_X11_PLATFORM
    registerOn("X11", onX11);
#endif
#ifdef VANTILE_HAVE_GNOME_PLATFORM
    registerOn("Gnome", onGnome);
#endif
#ifdef VANTILE_HAVE_KDE_PLATFORM
    registerOn("Kde", onKde);
#endif
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    server.reset();
    return 0;
}

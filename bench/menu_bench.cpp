// The menu panel on four displays (bench/four-displays.json), as a Google Benchmark program:
// the time from a status-item press to the panel shown and laid out, and the time to apply one
// republish of the display list or of the brightness samples to the open panel.

#include "app/app_menu_panel.h"
#include "app/ovra_application.h"
#include "menu/quick_panel.h"
#include "platform/display_services.h"
#include "platform/fake/shell_fakes.h"
#include "platform/sim/sim_platform.h"
#include "platform/sim/world.h"
#include "state/user_defaults.h"
#include "ui/paint_threads.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLayout>
#include <QSettings>
#include <QTemporaryDir>

#include <cstdio>
#include <filesystem>
#include <memory>

using namespace vantile;

namespace {

// The off-screen platform says so on every raise; that says nothing about the panel.
void quiet(QtMsgType, const QMessageLogContext&, const QString&) { }

// The application with its panel, shared by every benchmark of the program.
struct Scene {
    QTemporaryDir dir;
    std::unique_ptr<platform::sim::SimPlatform> platform;
    std::unique_ptr<platform::ScopedPlatform> installed;
    std::unique_ptr<UserDefaults> defaults;
    platform::fake::FakeShellServices shell;
    std::unique_ptr<OvraApplication> delegate;
    QuickPanel* content = nullptr;
};
Scene* scene = nullptr;

void BM_PanelOpen(benchmark::State& state)
{
    for (auto _ : state) {
        scene->shell.statusItem->press(platform::PressKind::Primary, {1410, 10}, platform::shellClock());
        // Shown, with the republish of the reload applied and laid out.
        QApplication::processEvents();
        scene->delegate->panel()->layout()->activate();
        state.PauseTiming();
        const bool shown = scene->delegate->panel()->isVisible();
        scene->delegate->hideMenu();
        QApplication::processEvents();
        state.ResumeTiming();
        if (!shown) {
            state.SkipWithError("the press did not open the panel");
            break;
        }
    }
}

void BM_DisplaysRepublish(benchmark::State& state)
{
    scene->delegate->openMenu();
    QApplication::processEvents();
    for (auto _ : state) {
        scene->delegate->ovra().setDisplays(scene->delegate->ovra().displays());
        scene->content->refreshNow();
    }
    scene->delegate->hideMenu();
    QApplication::processEvents();
}

// A brightness drag republishes the samples on every step.
void BM_SamplesRepublish(benchmark::State& state)
{
    scene->delegate->openMenu();
    QApplication::processEvents();
    int step = 0;
    for (auto _ : state) {
        state.PauseTiming();
        BrightnessSamples next = scene->delegate->ovra().samples();
        for (auto& [id, sample] : next)
            sample.value = (step % 100) / 100.0;
        ++step;
        state.ResumeTiming();
        scene->delegate->ovra().setSamples(next);
        scene->content->refreshNow();
    }
    scene->delegate->hideMenu();
    QApplication::processEvents();
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    qInstallMessageHandler(quiet);
    // As the application does.
    ui::limitPaintThreads();
    {
        Scene s;
        const std::string world = (s.dir.path() + "/world.json").toStdString();
        std::filesystem::copy_file(VANTILE_BENCH_DIR "/four-displays.json", world);
        s.platform = std::make_unique<platform::sim::SimPlatform>(platform::sim::World::openFile(world));
        s.installed = std::make_unique<platform::ScopedPlatform>(*s.platform);
        s.defaults = std::make_unique<UserDefaults>(std::make_unique<QSettings>(s.dir.path() + "/defaults.ini", QSettings::IniFormat));
        s.delegate = std::make_unique<OvraApplication>(*s.defaults, s.shell);
        s.delegate->launch({});
        s.shell.statusItem->rect = platform::Rect{1400, 0, 24, 24};
        QApplication::processEvents();
        s.content = s.delegate->panel()->findChild<QuickPanel*>();
        if (!s.content || s.content->sections().size() != 4) {
            std::fprintf(stderr, "the panel does not show four displays\n");
            return 1;
        }
        // Two displays expanded, as a person who uses the panel would have it.
        DisplayKeys expanded;
        for (std::size_t i = 0; i < 2; ++i)
            expanded.insert(s.delegate->ovra().displays()[i].key);
        s.delegate->ovra().setExpanded(expanded);
        QApplication::processEvents();

        scene = &s;
        benchmark::RegisterBenchmark("BM_PanelOpen", BM_PanelOpen)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("BM_DisplaysRepublish", BM_DisplaysRepublish)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("BM_SamplesRepublish", BM_SamplesRepublish)->Unit(benchmark::kMillisecond);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        s.delegate->terminate();
        scene = nullptr;
    }
    return 0;
}

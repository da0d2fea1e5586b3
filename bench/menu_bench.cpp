// The menu panel on four displays (bench/four-displays.json): the time from a status-item press
// to the panel shown and laid out, and the time to apply one republish to the open panel.
// Prints median and worst of repeated runs.

#include "app/app_menu_panel.h"
#include "app/ovra_application.h"
#include "menu/quick_panel.h"
#include "platform/display_services.h"
#include "platform/fake/shell_fakes.h"
#include "platform/sim/sim_platform.h"
#include "platform/sim/world.h"
#include "state/user_defaults.h"

#include <QApplication>
#include <QLayout>
#include <QSettings>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <vector>

using namespace vantile;
using Clock = std::chrono::steady_clock;

namespace {

void report(const char* what, std::vector<double> ms)
{
    std::sort(ms.begin(), ms.end());
    std::printf("%-44s median %8.3f ms   worst %8.3f ms   (%zu runs)\n", what, ms[ms.size() / 2], ms.back(), ms.size());
}

double timed(const std::function<void()>& work)
{
    const auto start = Clock::now();
    work();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The off-screen platform says so on every raise; that says nothing about the panel.
void quiet(QtMsgType, const QMessageLogContext&, const QString&) { }

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    qInstallMessageHandler(quiet);
    QTemporaryDir dir;
    const std::string world = (dir.path() + "/world.json").toStdString();
    std::filesystem::copy_file(VANTILE_BENCH_DIR "/four-displays.json", world);
    platform::sim::SimPlatform platform(platform::sim::World::openFile(world));
    platform::ScopedPlatform installed(platform);

    UserDefaults defaults(std::make_unique<QSettings>(dir.path() + "/defaults.ini", QSettings::IniFormat));
    platform::fake::FakeShellServices shell;
    OvraApplication delegate(defaults, shell);
    delegate.launch({});
    shell.statusItem->rect = platform::Rect{1400, 0, 24, 24};
    QApplication::processEvents();

    auto* content = delegate.panel()->findChild<QuickPanel*>();
    if (!content || content->sections().size() != 4) {
        std::fprintf(stderr, "the panel does not show four displays\n");
        return 1;
    }
    // Two displays expanded, as a person who uses the panel would have it.
    DisplayKeys expanded;
    for (std::size_t i = 0; i < 2; ++i)
        expanded.insert(delegate.ovra().displays()[i].key);
    delegate.ovra().setExpanded(expanded);
    QApplication::processEvents();

    const int runs = argc > 1 ? std::atoi(argv[1]) : 50;
    std::vector<double> opens;
    for (int i = 0; i < runs; ++i) {
        opens.push_back(timed([&] {
            shell.statusItem->press(platform::PressKind::Primary, {1410, 10}, platform::shellClock());
            // Shown, with the republish of the reload applied and laid out.
            QApplication::processEvents();
            delegate.panel()->layout()->activate();
        }));
        if (!delegate.panel()->isVisible()) {
            std::fprintf(stderr, "the press did not open the panel\n");
            return 1;
        }
        delegate.hideMenu();
        QApplication::processEvents();
    }
    report("status-item press to panel shown", opens);

    delegate.openMenu();
    QApplication::processEvents();
    std::vector<double> republishes;
    for (int i = 0; i < runs * 4; ++i) {
        republishes.push_back(timed([&] {
            delegate.ovra().setDisplays(delegate.ovra().displays());
            content->refreshNow();
        }));
    }
    report("one republish of the display list, applied", republishes);

    // A brightness drag republishes the samples on every step.
    std::vector<double> samples;
    for (int i = 0; i < runs * 4; ++i) {
        BrightnessSamples next = delegate.ovra().samples();
        for (auto& [id, sample] : next)
            sample.value = (i % 100) / 100.0;
        samples.push_back(timed([&] {
            delegate.ovra().setSamples(next);
            content->refreshNow();
        }));
    }
    report("one samples republish, applied", samples);
    delegate.terminate();
    return 0;
}

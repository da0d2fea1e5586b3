/*
 * Times DisplaySystem::list over a simulated in-memory world installed as the platform, once for a
 * large world built here and once for the simulator's default model. listWorld wraps the model in
 * a SimPlatform, keeps it installed across every iteration, lists on each one and reports the
 * first display's mode count from the last listing.
 */
#include "display/display_state.h"
#include "platform/sim/sim_platform.h"

#include <benchmark/benchmark.h>

namespace {

using namespace vantile;
namespace sim = platform::sim;

// Eight independent displays, each with 300 public modes and a 16384-entry mode table.
sim::WorldModel largeWorld()
{
    sim::WorldModel m;
    for (platform::DisplayID id = 1; id <= 8; ++id) {
        sim::SimDisplay d;
        d.id = id;
        // Origins step 4000 along x, more than the widest mode's 640 + 8 * 299 = 3032, so display
        // 3 starts at x 8000.
        d.origin = {double(id - 1) * 4000, 0};
        for (int i = 0; i < 300; ++i) {
            int w = 640 + 8 * i;
            int h = w * 9 / 16;
            sim::SimMode mode;
            mode.id = i + 1;
            mode.width = w;
            mode.height = h;
            // Odd modes get twice the pixels of their size: i = 1 gives 648 x 364 over 1296 x 728.
            mode.pixelWidth = i % 2 ? 2 * w : w;
            mode.pixelHeight = i % 2 ? 2 * h : h;
            mode.hz = 60;
            d.modes.push_back(mode);
        }
        d.currentMode = 2;
        sim::ModeTable table;
        for (int n = 0; n < 16384; ++n) {
            sim::TableEntry e;
            e.number = n;
            // Each width repeats for four numbers, n % 2 alternates scale 1 and 2, and n % 4 / 2
            // runs 0, 0, 1, 1, so n = 6 gives width 642 at scale 1 and 59.94 Hz.
            e.width = std::uint32_t(640 + 2 * (n / 4));
            e.height = e.width * 9 / 16;
            e.scale = n % 2 ? 2 : 1;
            e.hz = 60 - (n % 4 / 2) * 0.06;
            table.entries.push_back(e);
        }
        // The current public mode (id 2, 648 x 364 at 2x) sits at its own index, as the
        // window server usually numbers its table.
        table.entries[1] = {1, 0x3, 648, 364, 2, 60};
        d.table = table;
        m.displays.push_back(d);
    }
    return m;
}

void listWorld(benchmark::State& state, sim::WorldModel model)
{
    sim::SimPlatform platform(sim::World::inMemory(std::move(model)));
    platform::ScopedPlatform installed(platform);
    std::size_t modes = 0;
    for (auto _ : state) {
        auto displays = DisplaySystem::list();
        // An empty listing reports 0.
        modes = displays.empty() ? 0 : displays.front().modes.size();
        benchmark::DoNotOptimize(displays);
    }
    state.counters["modes of the first display"] = double(modes);
}

void BM_ListLargeWorld(benchmark::State& state) { listWorld(state, largeWorld()); }
void BM_ListDefaultWorld(benchmark::State& state) { listWorld(state, sim::World::defaultModel()); }

BENCHMARK(BM_ListLargeWorld)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListDefaultWorld)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();

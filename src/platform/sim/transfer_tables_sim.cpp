/*
 * Simulates a display's gamma transfer tables. capacity and read answer from the view, and install
 * stores quantized curves as an application-scope write in the world. Each call returns
 * call.answer when its SimCall does not proceed. install drops this process's earlier transfer
 * writes for the display. A display marked to ignore installs reports success but stores nothing.
 */
#include "platform/sim/transfer_tables_sim.h"

#include "platform/sim/sim_platform.h"

#include <algorithm>
#include <cmath>

namespace vantile::platform::sim {
namespace {

// The largest count install accepts; counts below 2 are refused as well.
constexpr std::uint32_t kMaxEntries = 65536;

// The precision of the hardware: every entry is kept as the nearest multiple of the quantum.
std::vector<float> stored(const float* values, std::uint32_t count, double quantum)
{
    // With quantum 0.01, 0.1234 becomes 0.12; non-finite values, and every value when quantum is 0
    // or less, are kept as given.
    std::vector<float> out(values, values + count);
    if (quantum > 0)
        for (float& v : out)
            if (std::isfinite(v))
                v = float(std::nearbyint(double(v) / quantum) * quantum);
    return out;
}

} // namespace

std::uint32_t SimTransferTables::capacity(DisplayID display)
{
    const SimCall call(world_, "transferCapacity", display);
    if (!call.proceeds())
        return call.answer(std::uint32_t(0));
    const View::Shown* s = onlineDisplay(world_.view(), display);
    if (!s)
        return 0;
    // An explicit capacity on the record overrides the transfer's length().
    return s->display.transfer.capacity.value_or(s->display.transfer.length());
}

std::int32_t SimTransferTables::read(DisplayID display, std::uint32_t capacity, float* red, float* green, float* blue,
                                     std::uint32_t* count)
{
    const SimCall call(world_, "transferRead", display);
    if (!call.proceeds())
        return call.answer(kFailure);
    const View::Shown* s = onlineDisplay(world_.view(), display);
    if (!s)
        return kIllegalArgument;
    if (!red || !green || !blue || !count)
        return kIllegalArgument;
    const TransferCurves& t = s->transfer;
    // All three copies use red's size, so green and blue are taken to be at least as long.
    const std::size_t copied = std::min<std::size_t>(t.red.size(), capacity);
    std::copy_n(t.red.begin(), copied, red);
    std::copy_n(t.green.begin(), copied, green);
    std::copy_n(t.blue.begin(), copied, blue);
    *count = s->display.transfer.readCount.value_or(std::uint32_t(copied));
    return kSuccess;
}

std::int32_t SimTransferTables::install(DisplayID display, std::uint32_t count, const float* red, const float* green,
                                        const float* blue)
{
    const SimCall call(world_, "transferInstall", display);
    if (!call.proceeds())
        return call.answer(kFailure);
    const View::Shown* s = onlineDisplay(world_.view(), display);
    // count must lie in 2..65536; null channels or an offline display give kIllegalArgument.
    if (!s || !red || !green || !blue || count < 2 || count > kMaxEntries)
        return kIllegalArgument;
    if (s->display.transfer.ignoresInstalls)
        return kSuccess;
    const double quantum = s->display.transfer.quantum;
    // Each channel is quantized with the display's quantum before it is stored.
    TransferCurves curves{stored(red, count, quantum), stored(green, count, quantum), stored(blue, count, quantum)};
    const Owner me = World::self();
    const std::int64_t now = world_.now();
    world_.edit([&](WorldModel& m) {
        // The newest install hides this process's earlier ones for good.
        std::erase_if(m.writes, [&](const Write& w) { return w.transfer && w.display == display && w.owner == me; });
        Write w;
        w.seq = m.nextSeq++;
        w.display = display;
        w.scope = Scope::Application;
        w.owner = me;
        // The write shows at now, with no delay, unlike HDR and rotation writes.
        w.showsAt = now;
        w.transfer = std::move(curves);
        m.writes.push_back(std::move(w));
    });
    return kSuccess;
}

} // namespace vantile::platform::sim

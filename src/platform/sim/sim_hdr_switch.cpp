/*
 * Simulates the HDR switch. supportsHDR and isHDREnabled read a display's HDR record from the
 * view. setHDREnabled queues a session-scope write whose display time is delayed by the record's
 * switch delay. A call that does not proceed returns call.answer.
 */
#include "platform/sim/transfer_tables_sim.h"

#include "platform/sim/sim_platform.h"

namespace vantile::platform::sim {

std::int32_t SimHDRSwitch::supportsHDR(DisplayID display)
{
    const SimCall call(world_, "hdrSupports", display);
    if (!call.proceeds())
        return call.answer(std::int32_t(0));
    const View::Shown* s = onlineDisplay(world_.view(), display);
    return s && s->display.hdr && s->display.hdr->supported ? 1 : 0;
}

std::int32_t SimHDRSwitch::isHDREnabled(DisplayID display)
{
    const SimCall call(world_, "hdrIsEnabled", display);
    if (!call.proceeds())
        return call.answer(std::int32_t(0));
    const View::Shown* s = onlineDisplay(world_.view(), display);
    if (!s || !s->display.hdr)
        return 0;
    // An answer override on the HDR record takes precedence over its enabled flag.
    return s->display.hdr->answer.value_or(s->display.hdr->enabled ? 1 : 0);
}

std::int32_t SimHDRSwitch::setHDREnabled(DisplayID display, bool enabled)
{
    const SimCall call(world_, "hdrSetEnabled", display);
    if (!call.proceeds())
        return call.answer(kFailure);
    const View::Shown* s = onlineDisplay(world_.view(), display);
    if (!s)
        return kIllegalArgument;
    // An offline display gives kIllegalArgument, while a display without supported HDR gives
    // kInvalidOperation.
    if (!s->display.hdr || !s->display.hdr->supported)
        return kInvalidOperation;
    const SimHDR hdr = *s->display.hdr;
    const Owner me = World::self();
    const std::int64_t now = world_.now();
    world_.edit([&](WorldModel& m) {
        Write w;
        // seq comes from the model's counter and increases with each write.
        w.seq = m.nextSeq++;
        w.display = display;
        w.scope = Scope::Session;
        w.owner = me;
        // With now 1000 and switchDelayMs 250, the write shows at 1250; never is copied from
        // switchNeverShows.
        w.showsAt = now + hdr.switchDelayMs;
        w.never = hdr.switchNeverShows;
        w.hdr = enabled;
        m.writes.push_back(std::move(w));
    });
    return kSuccess;
}

} // namespace vantile::platform::sim

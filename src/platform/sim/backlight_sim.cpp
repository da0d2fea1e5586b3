/*
 * Serves backlight reads and sets for simulated displays from the world model. Each call first
 * passes through SimCall, which may answer instead with an injected status. A set stores a pending
 * level and a read count; each read counts down through world_.edit and applies the level when the
 * count reaches zero.
 */
#include "platform/sim/backlight_sim.h"

#include "platform/sim/sim_platform.h"

#include <cmath>
#include <limits>

namespace vantile::platform::sim {
namespace {

// NaN and infinities skip the clamp; a finite value such as 1e39 becomes an infinity of its sign.
float narrow(double v)
{
    // Out of the float range the conversion would be undefined.
    constexpr double kMax = std::numeric_limits<float>::max();
    if (std::isfinite(v) && std::fabs(v) > kMax)
        return v > 0 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
    return float(v);
}

} // namespace

std::int32_t SimBacklightService::brightness(DisplayID display, float* level)
{
    const SimCall call(world_, "backlightGet", display);
    if (!call.proceeds())
        return call.answer(kFailure);
    if (!level || !onlineDisplay(world_.view(), display))
        return kFailure;
    const SimDisplay* d = world_.base().find(display);
    if (!d || !d->backlight)
        return kFailure;
    if (d->backlight->pending) {
        // A set shows on a later read, counted from the set.
        world_.edit([display](WorldModel& m) {
            SimDisplay* target = m.find(display);
            if (!target || !target->backlight || !target->backlight->pending)
                return;
            SimBacklight& b = *target->backlight;
            // With showsOnRead 2, the first read after a set still returns the old level; the
            // second applies and returns the new one.
            if (--b.pendingReads <= 0) {
                b.level = *b.pending;
                b.pending.reset();
                b.pendingReads = 0;
            }
        });
        // Looked up again so the read sees the level the edit may have just applied.
        d = world_.base().find(display);
        if (!d || !d->backlight)
            return kFailure;
    }
    *level = narrow(d->backlight->reads.value_or(d->backlight->level));
    return kSuccess;
}

std::int32_t SimBacklightService::setBrightness(DisplayID display, float level)
{
    const SimCall call(world_, "backlightSet", display);
    if (!call.proceeds())
        return call.answer(kFailure);
    if (!onlineDisplay(world_.view(), display))
        return kFailure;
    const SimDisplay* d = world_.base().find(display);
    if (!d || !d->backlight)
        return kFailure;
    world_.edit([display, level](WorldModel& m) {
        SimDisplay* target = m.find(display);
        if (!target || !target->backlight)
            return;
        SimBacklight& b = *target->backlight;
        if (b.showsOnRead <= 0) {
            b.pending.reset(); // this one never shows
            b.pendingReads = 0;
            return;
        }
        // A device of few steps shows the nearest.
        b.pending = b.levels ? std::round(double(level) * b.levels) / b.levels : double(level);
        // With 16 levels a request of 0.3 is stored as round(4.8)/16 = 0.3125.
        b.pendingReads = b.showsOnRead;
    });
    return kSuccess;
}

std::uint32_t SimBacklightService::levels(DisplayID display)
{
    const SimCall call(world_, "backlightLevels", display);
    const SimDisplay* d = world_.base().find(display);
    // Here an injected answer, an unknown display or a missing backlight all give 0 levels.
    return call.proceeds() && d && d->backlight ? d->backlight->levels : 0;
}

} // namespace vantile::platform::sim

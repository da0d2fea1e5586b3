#include "platform/gnome/gnome_held_monitors.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <utility>

namespace vantile::platform::gnome {
namespace {

// Far beyond any scale a compositor offers.
constexpr double kMaxRestoredScale = 16;

// A position as an int: the service may report positions whose difference leaves int's range;
// such a look is kept at the edge of it, where a restore is refused as beyond reach.
int lookPosition(double v)
{
    return int(std::clamp(v, double(std::numeric_limits<int>::min()), double(std::numeric_limits<int>::max())));
}

// A scale the service may report as anything, NaN included: 0 ("keep the present scale")
// unless it is one a monitor can have. Fractional scales come back as they were.
double restoredScale(double scale)
{
    return std::isfinite(scale) && scale > 0 && scale <= kMaxRestoredScale ? scale : 0;
}

} // namespace

MonitorLook GnomeHeldMonitors::lookOf(const MutterState& state, const MutterMonitor& m)
{
    MonitorLook l;
    if (!state.online(m.id))
        return l;
    const MutterLogical& logical = *state.logicalOf(m.connector);
    const Rect r = state.globalBounds(m.id);
    l = {true, m.currentMode()->id, logical.scale, logical.transform, lookPosition(r.x), lookPosition(r.y), state.mirrorSource(m.id),
         state.mainDisplay() == m.id};
    return l;
}

std::optional<MonitorLook> GnomeHeldMonitors::look(std::uint32_t id)
{
    const std::optional<MutterState> state = bus_.state();
    const MutterMonitor* m = state ? state->monitor(id) : nullptr;
    if (!m)
        return std::nullopt;
    return lookOf(*state, *m);
}

void GnomeHeldMonitors::restore(const Table& held)
{
    for (int attempt = 0; attempt < 3; ++attempt) {
        const std::optional<MutterState> state = bus_.state();
        if (!state)
            return;
        const std::map<DisplayID, MonitorSettings> settings = restoring(*state, held);
        if (settings.empty())
            return;
        try {
            if (configurator_.applyUnscoped(settings) == kSuccess)
                return;
        } catch (const std::exception&) {
            // Another change came in between; read again.
        }
    }
}

// Per property, what the application's change still shows goes back to what was before it;
// what another program changed since stays. The rotation of a shown monitor is the rotation
// worker's, made for the session; one switched back on gets its own.
std::map<DisplayID, MonitorSettings> GnomeHeldMonitors::restoring(const MutterState& state, const Table& table)
{
    std::map<DisplayID, MonitorSettings> settings;
    for (const auto& [id, held] : table) {
        const MutterMonitor* m = state.monitor(id);
        if (!m)
            continue;
        const MonitorLook now = lookOf(state, *m);
        const MonitorLook ours = held.ours.value_or(now);
        const MonitorLook& before = held.before;
        MonitorSettings p;
        auto placeBack = [&] {
            const MutterMonitor* source = before.mirror ? state.online(before.mirror) : nullptr;
            if (source)
                p.mirror = before.mirror;
            else {
                if (now.mirror)
                    p.mirror = DisplayID(0);
                p.origin = std::pair{before.x, before.y};
            }
        };
        if (!before.on) {
            if (now.on && ours.on)
                p.enabled = false;
        } else if (!now.on) {
            if (ours.on)
                continue;
            p.enabled = true;
            if (m->mode(before.mode))
                p.mode = std::pair{before.mode, restoredScale(before.scale)};
            p.transform = before.transform;
            placeBack();
            p.primary = before.primary;
        } else {
            if (now.mode == ours.mode && now.scale == ours.scale
                && (now.mode != before.mode || now.scale != before.scale) && m->mode(before.mode))
                p.mode = std::pair{before.mode, restoredScale(before.scale)};
            const bool placeOurs = now.mirror == ours.mirror && (now.mirror || (now.x == ours.x && now.y == ours.y));
            const bool placeMoved = now.mirror != before.mirror || now.x != before.x || now.y != before.y;
            if (placeOurs && placeMoved)
                placeBack();
            if (before.primary && !now.primary && now.primary == ours.primary)
                p.primary = true;
        }
        if (p.mode || p.origin || p.mirror || p.enabled || p.primary)
            settings[id] = p;
    }
    return settings;
}

} // namespace vantile::platform::gnome

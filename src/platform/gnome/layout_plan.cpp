/*
 * Turns per-display settings into the whole list of logical monitors the compositor should apply,
 * and checks afterwards whether a state shows those settings. planLayout first refuses reported
 * positions and sizes beyond kLayoutReach. It then builds one Planner from the state and calls
 * apply once per display in ascending DisplayID order, stopping at the first failure. Last it
 * calls finish, which shifts unplaced logical monitors, picks a primary and moves the whole layout
 * so its top left is 0, 0. The Planner edits a vector of Groups, one per logical monitor, and
 * keeps the state's old positions and sizes by index so finish can tell what grew, shrank or went.
 * Monitors switched off are handed back with their last logical monitor, so a later switchOn can
 * restore them.
 */
#include "platform/gnome/layout_plan.h"

#include "platform/desktop/edge_rule.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>

namespace vantile::platform::gnome {
namespace {

// One logical monitor being planned. `placed` marks a position set by the settings, which finish
// and makeRoomForNewcomers then leave alone. `wantsPrimary` only records the request; finish
// decides.
struct Group {
    LayoutLogical logical;
    int original = -1; // the logical monitor of the state it comes from; -1 for a new one
    bool placed = false;
    bool wantsPrimary = false;
};

bool supports(const MutterMode& mode, double scale)
{
    // Scales arrive as doubles from the service, so they match within 1e-6 rather than exactly.
    return std::any_of(mode.scales.begin(), mode.scales.end(), [&](double s) { return std::fabs(s - scale) < 1e-6; });
}

// The mode of a monitor with a size, at a rate nearest `rate`, that can be shown at `scale`.
const MutterMode* modeOfSize(const MutterMonitor& m, int width, int height, double rate, double scale)
{
    // The strict comparison keeps the earlier mode in m.modes when two rates are equally near. The
    // result is null when no mode of that size supports the scale.
    const MutterMode* best = nullptr;
    for (const MutterMode& mode : m.modes)
        if (mode.width == width && mode.height == height && supports(mode, scale)
            && (!best || std::fabs(mode.rate - rate) < std::fabs(best->rate - rate)))
            best = &mode;
    return best;
}

class Planner {
public:
    Planner(const MutterState& state, const std::map<std::string, LayoutLogical>& switchedOff)
        : state_(state)
        , remembered_(switchedOff)
    {
        // Positions become relative to the main display's logical monitor, the display services'
        // space. Example: main at 1920, 0 and another at 0, 0 turns the other into -1920, 0.
        const auto [ox, oy] = state.globalOrigin();
        for (std::size_t i = 0; i < state.logicals.size(); ++i) {
            const MutterLogical& l = state.logicals[i];
            Group g;
            g.original = int(i);
            g.logical.x = l.x - ox;
            g.logical.y = l.y - oy;
            g.logical.scale = l.scale;
            g.logical.transform = l.transform;
            g.logical.primary = l.primary;
            for (const std::string& c : l.connectors)
                if (const MutterMonitor* m = state.monitor(c); m && m->currentMode())
                    g.logical.monitors.push_back({c, m->currentMode()->id});
            // One entry for every logical monitor of the state, also one that shows nothing and
            // so has no group: the groups refer to these by their place in the state.
            before_.push_back({g.logical.x, g.logical.y, extent(g.logical)});
            if (!g.logical.monitors.empty())
                groups_.push_back(std::move(g));
        }
    }

    // Settings are taken in a fixed order: switching off returns at once; switching on comes
    // before the rest so they can act on the new group. Mirror comes before mode, so a new mode
    // must suit the group the monitor just joined. Origin comes last, so it lands on the group a
    // mirror-end split made. An unknown display or one that stays off yields kIllegalArgument.
    std::int32_t apply(DisplayID display, const MonitorSettings& p)
    {
        const MutterMonitor* m = state_.monitor(display);
        if (!m)
            return kIllegalArgument;
        const std::string& c = m->connector;
        // What is remembered is the logical monitor's position, scale and transform with this
        // monitor alone. A monitor already off just succeeds.
        if (p.enabled && !*p.enabled) {
            if (Group* g = groupOf(c)) {
                LayoutLogical kept = g->logical;
                kept.monitors = {*monitorIn(*g, c)};
                switchedOff_[c] = kept;
                take(c);
            }
            return kSuccess;
        }
        // switchOn may add nothing, when the monitor has no modes; the check below then refuses.
        if (!groupOf(c) && p.enabled && *p.enabled)
            switchOn(*m);
        if (!groupOf(c))
            return kIllegalArgument;
        if (p.mirror) {
            if (std::int32_t code = mirror(*m, *p.mirror, p.origin.has_value()); code != kSuccess)
                return code;
        }
        if (p.mode) {
            const MutterMode* mode = m->mode(p.mode->first);
            Group& g = *groupOf(c);
            // A scale of 0 or less keeps the logical monitor's present scale.
            const double scale = p.mode->second > 0 ? p.mode->second : g.logical.scale;
            if (!mode || !supports(*mode, scale))
                return kIllegalArgument;
            // Every monitor of a logical monitor shows one size at one scale.
            for (LayoutMonitor& other : g.logical.monitors) {
                if (other.connector == c)
                    continue;
                // Each mirror gets a mode of the same width and height at the new scale, at the
                // rate nearest the new mode's. If one lacks it, the whole plan is refused.
                const MutterMode* same = modeOfSize(*state_.monitor(other.connector), mode->width, mode->height,
                                                    mode->rate, scale);
                if (!same)
                    throw ConfigurationRefused(kMirrorLacksSize);
                other.mode = same->id;
            }
            monitorIn(g, c)->mode = mode->id;
            g.logical.scale = scale;
        }
        if (p.transform)
            groupOf(c)->logical.transform = *p.transform;
        if (p.origin) {
            Group* g = groupOf(c);
            // Moving a monitor that mirrors another takes it out of the mirror. The source instead
            // moves the whole logical monitor.
            if (g->logical.monitors.size() > 1 && sourceOf(*g) != c)
                g = split(c);
            g->logical.x = p.origin->first;
            g->logical.y = p.origin->second;
            g->placed = true;
        }
        if (p.primary)
            groupOf(c)->wantsPrimary = true;
        return kSuccess;
    }

    LayoutPlan finish()
    {
        // Logical monitors that changed size or went move the unplaced ones beyond their edges.
        std::vector<std::pair<int, int>> shift(groups_.size(), {0, 0});
        for (std::size_t i = 0; i < before_.size(); ++i) {
            const auto& [x, y, size] = before_[i];
            const Group* now = nullptr;
            for (const Group& g : groups_)
                if (g.original == int(i))
                    now = &g;
            const std::pair<int, int> after = now ? extent(now->logical) : std::pair{0, 0};
            if (after == size)
                continue;
            for (std::size_t j = 0; j < groups_.size(); ++j) {
                const Group& h = groups_[j];
                // Placed groups keep their asked-for position, and new groups (original -1) have
                // no old position to compare.
                if (h.placed || h.original < 0 || h.original == int(i))
                    continue;
                const auto& [hx, hy, hsize] = before_[std::size_t(h.original)];
                if (hx >= x + size.first)
                    shift[j].first += after.first - size.first;
                if (hy >= y + size.second)
                    shift[j].second += after.second - size.second;
            }
        }
        for (std::size_t j = 0; j < groups_.size(); ++j) {
            groups_[j].logical.x += shift[j].first;
            groups_[j].logical.y += shift[j].second;
        }
        makeRoomForNewcomers();

        // One primary: the one asked for; else the one at the origin of the display services'
        // space (where a new main display is put); else the present one; else the top left.
        Group* primary = nullptr;
        // When several ask, the last in groups_ order wins.
        for (Group& g : groups_)
            if (g.wantsPrimary)
                primary = &g;
        for (Group& g : groups_)
            if (!primary && g.placed && g.logical.x == 0 && g.logical.y == 0)
                primary = &g;
        for (Group& g : groups_)
            if (!primary && g.logical.primary)
                primary = &g;
        // The top left: smallest y, then smallest x.
        if (!primary)
            for (Group& g : groups_)
                if (!primary || std::pair{g.logical.y, g.logical.x} < std::pair{primary->logical.y, primary->logical.x})
                    primary = &g;

        // With no groups left these stay at the int maximum, but no loop below runs and planLayout
        // refuses the empty layout.
        int left = std::numeric_limits<int>::max(), top = std::numeric_limits<int>::max();
        for (const Group& g : groups_) {
            left = std::min(left, g.logical.x);
            top = std::min(top, g.logical.y);
        }
        LayoutPlan plan;
        for (Group& g : groups_) {
            // Exactly one logical monitor is primary whenever any exist.
            g.logical.primary = &g == primary;
            g.logical.x -= left;
            g.logical.y -= top;
            plan.layout.push_back(g.logical);
        }
        plan.switchedOff = switchedOff_;
        return plan;
    }

private:
    // A logical monitor that comes (out of a mirror, switched back on) where others lie now
    // pushes them on, as every desktop does (platform/desktop/edge_rule.h).
    void makeRoomForNewcomers()
    {
        // Placed and new groups are marked fixed for the rule. Each new group in turn is unmarked
        // while room is made for it, then marked again so later newcomers treat it as fixed.
        std::vector<desktop::LayoutBox> boxes;
        for (const Group& g : groups_) {
            const auto [w, h] = extent(g.logical);
            boxes.push_back({g.logical.x, g.logical.y, w, h, g.placed || g.original < 0});
        }
        for (std::size_t i = 0; i < groups_.size(); ++i)
            if (groups_[i].original < 0) {
                boxes[i].placed = false;
                desktop::makeRoom(boxes, i);
                boxes[i].placed = true;
            }
        // Only x is copied back from the boxes; any change the rule makes to y is not used.
        for (std::size_t i = 0; i < groups_.size(); ++i)
            groups_[i].logical.x = boxes[i].x;
    }

    std::pair<int, int> extent(const LayoutLogical& l) const
    {
        // The first monitor's mode gives the size, as every monitor of a logical monitor shows one
        // size. An unknown mode counts as 0x0.
        if (l.monitors.empty())
            return {0, 0};
        const MutterMonitor* m = state_.monitor(l.monitors.front().connector);
        const MutterMode* mode = m ? m->mode(l.monitors.front().mode) : nullptr;
        return mode ? state_.extent(*mode, l.scale, l.transform) : std::pair{0, 0};
    }

    Group* groupOf(const std::string& c)
    {
        for (Group& g : groups_)
            if (monitorIn(g, c))
                return &g;
        return nullptr;
    }

    static LayoutMonitor* monitorIn(Group& g, const std::string& c)
    {
        for (LayoutMonitor& m : g.logical.monitors)
            if (m.connector == c)
                return &m;
        return nullptr;
    }

    // The monitor the others of a logical monitor mirror: the main display, else the first.
    std::string sourceOf(const Group& g) const
    {
        // The main display is taken from the state as read, not from the plan.
        const MutterMonitor* main = state_.monitor(state_.mainDisplay());
        for (const LayoutMonitor& m : g.logical.monitors)
            if (main && m.connector == main->connector)
                return m.connector;
        return g.logical.monitors.front().connector;
    }

    int rightEdge() const
    {
        // Example: groups at x 0, 1920 wide, and at x 1920, 1280 wide, give 3200. No groups give
        // 0.
        int edge = std::numeric_limits<int>::min();
        for (const Group& g : groups_)
            edge = std::max(edge, g.logical.x + extent(g.logical).first);
        return edge == std::numeric_limits<int>::min() ? 0 : edge;
    }

    // Takes a monitor out of its logical monitor, which goes when it was the only one.
    void take(const std::string& c)
    {
        // Erasing a group invalidates Group pointers into groups_, so callers look groups up again
        // after a take.
        for (auto g = groups_.begin(); g != groups_.end(); ++g)
            if (monitorIn(*g, c)) {
                std::erase_if(g->logical.monitors, [&](const LayoutMonitor& m) { return m.connector == c; });
                if (g->logical.monitors.empty())
                    groups_.erase(g);
                return;
            }
    }

    // A logical monitor of its own beside the others, showing what it showed.
    Group* split(const std::string& c)
    {
        // `from` is used only before take. take may erase from groups_ and push_back may
        // reallocate, so the result is the new back element. The split group keeps the old scale
        // and transform and starts unplaced.
        Group* from = groupOf(c);
        Group mine;
        mine.logical = from->logical;
        mine.logical.primary = false;
        mine.logical.monitors = {*monitorIn(*from, c)};
        take(c);
        mine.logical.x = rightEdge();
        mine.logical.y = 0;
        groups_.push_back(std::move(mine));
        return &groups_.back();
    }

    bool overlaps(const LayoutLogical& l) const
    {
        // Strict comparisons: logical monitors that only touch at an edge do not overlap.
        const auto [w, h] = extent(l);
        for (const Group& g : groups_) {
            const auto [gw, gh] = extent(g.logical);
            if (l.x < g.logical.x + gw && g.logical.x < l.x + w && l.y < g.logical.y + gh && g.logical.y < l.y + h)
                return true;
        }
        return false;
    }

    // Switched on again: as it was when this program switched it off where that can still be
    // had, else its preferred mode at the right of the others.
    void switchOn(const MutterMonitor& m)
    {
        Group g;
        std::optional<LayoutLogical> was;
        // A remembered layout counts only if its mode id still exists on the monitor.
        if (auto it = remembered_.find(m.connector); it != remembered_.end() && m.mode(it->second.monitors.front().mode))
            was = it->second;
        if (was) {
            g.logical = *was;
            g.logical.primary = false;
        } else {
            const MutterMode* mode = nullptr;
            // The first preferred mode wins, else the first mode of all.
            for (const MutterMode& candidate : m.modes)
                if (!mode || (candidate.preferred && !mode->preferred))
                    mode = &candidate;
            if (!mode)
                return;
            g.logical.monitors = {{m.connector, mode->id}};
            // Example: preferredScale 1.75 rounds to 2; it is used if the mode supports 2, else
            // scale 1.
            g.logical.scale = supports(*mode, std::round(mode->preferredScale)) ? std::round(mode->preferredScale) : 1;
        }
        // A remembered position is kept unless it would overlap a logical monitor present now.
        if (!was || overlaps(g.logical)) {
            g.logical.x = rightEdge();
            g.logical.y = 0;
        }
        groups_.push_back(std::move(g));
    }

    std::int32_t mirror(const MutterMonitor& m, DisplayID source, bool placedToo)
    {
        const std::string& c = m.connector;
        // Mirror 0 on a monitor alone in its logical monitor is already met. With an origin also
        // asked, the split group is marked placed, so finish keeps it where the origin step puts
        // it.
        if (source == 0) {
            Group* g = groupOf(c);
            if (g->logical.monitors.size() > 1 && !placedToo)
                split(c);
            else if (g->logical.monitors.size() > 1)
                split(c)->placed = true;
            return kSuccess;
        }
        const MutterMonitor* s = state_.online(source);
        // Two monitors the service names on one connector cannot be told apart in a layout.
        if (!s || s->id == m.id || s->connector == c)
            return kIllegalArgument;
        Group* into = groupOf(s->connector);
        if (!into)
            return kIllegalArgument;
        const LayoutMonitor& shown = *monitorIn(*into, s->connector);
        const MutterMode* size = s->mode(shown.mode);
        if (!size)
            return kIllegalArgument;
        // The mirror must show the source's width and height at the source's logical-monitor
        // scale, at the nearest rate.
        const MutterMode* same = modeOfSize(m, size->width, size->height, size->rate, into->logical.scale);
        if (!same)
            throw ConfigurationRefused(kNoCommonSize);
        const std::string sourceConnector = s->connector;
        take(c);
        // Looked up again because take may have erased a group and invalidated `into`.
        groupOf(sourceConnector)->logical.monitors.push_back({c, same->id});
        return kSuccess;
    }

    const MutterState& state_;
    const std::map<std::string, LayoutLogical>& remembered_;
    std::vector<Group> groups_;
    std::vector<std::tuple<int, int, std::pair<int, int>>> before_; // by logical monitor of the state
    std::map<std::string, LayoutLogical> switchedOff_;
};

} // namespace

// kLayoutReach is 2^20, so sums of a few such positions and sizes stay far inside int.
std::variant<LayoutPlan, std::int32_t> planLayout(const MutterState& state,
                                                  const std::map<DisplayID, MonitorSettings>& settings,
                                                  const std::map<std::string, LayoutLogical>& switchedOff)
{
    // The plan adds and subtracts positions and sizes in int: what the service reports must
    // leave room for that. No desktop comes near these bounds.
    auto within = [](double v) { return std::fabs(v) <= kLayoutReach; };
    // Bad reports from the service throw, while bad origins in the settings, checked after, return
    // kIllegalArgument.
    for (const MutterMonitor& m : state.monitors)
        for (const MutterMode& mode : m.modes)
            if (!within(mode.width) || !within(mode.height))
                throw ConfigurationRefused(kLayoutOutOfReach);
    for (const MutterLogical& l : state.logicals) {
        if (!within(l.x) || !within(l.y))
            throw ConfigurationRefused(kLayoutOutOfReach);
        // A logical monitor's size is its monitors' divided by its scale.
        if (state.logicalLayout && l.scale > 0)
            for (const std::string& c : l.connectors)
                if (const MutterMonitor* m = state.monitor(c))
                    for (const MutterMode& mode : m->modes)
                        if (!within(mode.width / l.scale) || !within(mode.height / l.scale))
                            throw ConfigurationRefused(kLayoutOutOfReach);
    }
    Planner planner(state, switchedOff);
    for (const auto& [display, p] : settings)
        if (p.origin && (!within(p.origin->first) || !within(p.origin->second)))
            return kIllegalArgument;
    // std::map runs the settings in ascending DisplayID order, so earlier displays' mirrors and
    // splits shape the groups later ones see. Nothing is returned from a failed run.
    for (const auto& [display, p] : settings)
        if (std::int32_t code = planner.apply(display, p); code != kSuccess)
            return code;
    LayoutPlan plan = planner.finish();
    if (plan.layout.empty())
        return kIllegalArgument;
    return plan;
}

// Each setting is checked against the state; any unknown display or mismatch gives false. Settings
// for a monitor that is off only check `enabled`.
bool shows(const MutterState& state, const std::map<DisplayID, MonitorSettings>& settings)
{
    for (const auto& [display, p] : settings) {
        const MutterMonitor* m = state.monitor(display);
        if (!m)
            return false;
        const bool on = state.online(display) != nullptr;
        if (p.enabled && *p.enabled != on)
            return false;
        if (!on)
            continue;
        const MutterLogical& l = *state.logicalOf(m->connector);
        if (p.mode
            && (m->currentMode()->id != p.mode->first || (p.mode->second > 0 && std::fabs(l.scale - p.mode->second) > 1e-6)))
            return false;
        if (p.transform && l.transform != *p.transform)
            return false;
        if (p.mirror) {
            const MutterMonitor* source = *p.mirror ? state.monitor(*p.mirror) : nullptr;
            if (*p.mirror && (!source || state.logicalOf(source->connector) != &l))
                return false;
            // mirrorSource is 0 for the source of a mirror set, so a source also passes a request
            // to end mirroring.
            if (!*p.mirror && state.mirrorSource(display))
                return false;
        }
        if (p.origin) {
            // Both sides are in the display services' space, relative to the main display.
            const Rect r = state.globalBounds(display);
            if (r.x != p.origin->first || r.y != p.origin->second)
                return false;
        }
    }
    return true;
}

} // namespace vantile::platform::gnome

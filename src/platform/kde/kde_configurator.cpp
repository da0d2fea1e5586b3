/*
 * Turns the application's pending output edits into one KDE output configuration and watches the
 * compositor for changes. The configure calls record edits per display. completeSettings takes a
 * fresh snapshot, has planOutputs compute placement, main display and settings, holds the changing
 * displays with the guardian for application-only changes, applies the plan, and records where
 * switched-off outputs lay. switchedOff_ is read and written under mutex_. The watch lives on the
 * main thread with its own connection and reports differences between successive snapshots through
 * notify.
 */
#include "platform/kde/kde_configurator.h"

#include "platform/desktop_words.h"
#include "platform/desktop/edge_rule.h"
#include "platform/desktop/output_diff.h"

#include <QCoreApplication>
#include <QObject>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <set>
#include <vector>

namespace vantile::platform::kde {
namespace {

// One output's state as the plan would leave it, starting from the snapshot and overlaid with its
// pending change.
struct Placed {
    bool enabled = false;
    ModeChoice mode;
    int x = 0; // in the display services' space
    int y = 0;
    int width = 0; // points
    int height = 0;
    int transform = 0;
};

// Size in points is the mode's pixels divided by the scale, swapped for odd transforms: 3840×2160
// at scale 1.5 with transform 1 gives 1440×2560. A bad mode index or a non-positive scale leaves
// it 0×0.
void measure(const OutputDevice& d, Placed& p)
{
    p.width = p.height = 0;
    if (p.mode.mode < 0 || p.mode.mode >= int(d.modes.size()) || p.mode.scale <= 0)
        return;
    const OutputMode& m = d.modes[std::size_t(p.mode.mode)];
    const bool turned = p.transform % 2 == 1;
    p.width = int(std::lround((turned ? m.height : m.width) / p.mode.scale));
    p.height = int(std::lround((turned ? m.width : m.height) / p.mode.scale));
}

// Strict comparisons: one box at x 0, width 1920, and one at x 1920 only share an edge and do not
// overlap.
bool overlap(const Placed& a, const Placed& b)
{
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

// What the outputs show, as the one diff of every desktop reads it.
desktop::OutputLooks deviceLooks(const OutputSnapshot& snap)
{
    desktop::OutputLooks looks;
    for (const OutputDevice& d : snap.devices) {
        desktop::OutputLook l;
        l.online = true;
        l.active = true;
        // Every device in the snapshot counts as present; only online ones are enabled and carry
        // bounds, rotation and mode.
        l.enabled = snap.online(d.id) != nullptr;
        if (l.enabled) {
            l.main = snap.mainDisplay() == d.id;
            l.bounds = snap.globalBounds(d.id);
            l.rotation = snap.rotation(d);
            // The mode index fills the high 32 bits and the scale in thousandths the low ones, so
            // mode 2 at scale 1.25 is 2<<32 | 1250; the clamp keeps the thousandths within 32
            // bits.
            l.mode = std::int64_t(d.currentMode) << 32 | std::uint32_t(std::lround(std::clamp(d.scale, 0.0, 1e6) * 1000));
        }
        looks[d.id] = l;
    }
    return looks;
}

} // namespace

// None when a pending display is not in the snapshot, a requested mode does not resolve, or an
// enabled output has no valid mode. Positions are relative to the current main display until the
// final shift.
std::optional<OutputPlan> planOutputs(const OutputSnapshot& snapshot,
                                      const std::map<DisplayID, KdeConfigurator::Pending>& pending,
                                      const std::map<DisplayID, KdeConfigurator::SwitchedOff>& switchedOff)
{
    for (const auto& [id, p] : pending)
        if (!snapshot.device(id))
            return std::nullopt;
    const DisplayID main = snapshot.mainDisplay();
    const OutputDevice* mainDevice = snapshot.online(main);
    // With the main display at 1920, 0 and another at 0, 0, the main becomes 0, 0 and the other
    // -1920, 0; without an online main nothing shifts.
    const int offsetX = mainDevice ? mainDevice->x : 0, offsetY = mainDevice ? mainDevice->y : 0;

    std::map<DisplayID, Placed> placed;
    std::vector<DisplayID> returning; // switched back on without an origin
    for (const OutputDevice& d : snapshot.devices) {
        Placed p;
        p.enabled = snapshot.online(d.id) != nullptr;
        // A valid current mode keeps its scale; otherwise the first preferred mode, else mode 0,
        // at scale 1.
        if (d.currentMode >= 0 && d.currentMode < int(d.modes.size())) {
            p.mode = {d.currentMode, d.scale};
        } else {
            const auto preferred = std::find_if(d.modes.begin(), d.modes.end(), [](const OutputMode& m) { return m.preferred; });
            p.mode = {preferred == d.modes.end() ? 0 : int(preferred - d.modes.begin()), 1};
        }
        p.x = d.x - offsetX;
        p.y = d.y - offsetY;
        p.transform = d.transform;
        auto it = pending.find(d.id);
        if (it != pending.end()) {
            const KdeConfigurator::Pending& change = it->second;
            const bool was = p.enabled;
            if (change.enabled)
                p.enabled = *change.enabled;
            if (change.mode) {
                // A mode change whose reference is empty, or that cannot be resolved for this
                // device, refuses the whole plan.
                const std::optional<ModeChoice> choice = *change.mode ? resolveMode(d, **change.mode) : std::nullopt;
                if (!choice)
                    return std::nullopt;
                p.mode = *choice;
            }
            if (change.transform)
                p.transform = *change.transform;
            // An explicit origin wins; an output switched on without one is placed later, beside
            // the others.
            if (change.origin) {
                p.x = change.origin->first;
                p.y = change.origin->second;
            } else if (p.enabled && !was) {
                returning.push_back(d.id);
            }
        }
        if (p.enabled && (d.modes.empty() || p.mode.mode >= int(d.modes.size())))
            return std::nullopt;
        measure(d, p);
        placed[d.id] = p;
    }

    // Outputs that change size push or pull the others beyond them (platform/desktop/edge_rule.h).
    {
        // Boxes before come from online outputs' current areas, and boxes after from enabled
        // outputs not awaiting placement; the last field marks an origin the caller set.
        std::vector<desktop::LayoutBox> was, now;
        std::vector<Placed*> order;
        for (const OutputDevice& d : snapshot.devices) {
            Placed& p = placed[d.id];
            desktop::LayoutBox before;
            if (snapshot.online(d.id)) {
                const Rect r = snapshot.area(d);
                before = {d.x - offsetX, d.y - offsetY, int(r.width), int(r.height), false};
            }
            desktop::LayoutBox after;
            if (p.enabled && std::find(returning.begin(), returning.end(), d.id) == returning.end()) {
                auto it = pending.find(d.id);
                after = {p.x, p.y, p.width, p.height, it != pending.end() && it->second.origin.has_value()};
            }
            was.push_back(before);
            now.push_back(after);
            order.push_back(&p);
        }
        desktop::followEdges(was, now);
        // Only outputs whose box afterwards has a positive width take the moved position;
        // switched-off and returning outputs keep theirs.
        for (std::size_t i = 0; i < order.size(); ++i)
            if (now[i].width > 0) {
                order[i]->x = now[i].x;
                order[i]->y = now[i].y;
            }
    }

    // Outputs switched back on: beside the others as they lay then, measured from one that was
    // shown then and still is; else to the right of everything.
    DisplayID returningMain = 0;
    // The first other recorded output that is online and enabled in the plan anchors it at the
    // same offset: recorded at 1920, 0 beside one at 0, 0 that now lies at -500, 0, it goes to
    // 1420, 0.
    for (DisplayID id : returning) {
        Placed& p = placed[id];
        bool found = false;
        if (auto record = switchedOff.find(id); record != switchedOff.end()) {
            const auto& then = record->second.positions;
            for (const auto& [other, at] : then) {
                const OutputDevice* o = snapshot.online(other);
                if (!o || other == id || !then.contains(id) || !placed[other].enabled)
                    continue;
                p.x = placed[other].x + then.at(id).first - at.first;
                p.y = placed[other].y + then.at(id).second - at.second;
                found = true;
                break;
            }
            // A display that was main when it was switched off is preferred as main again.
            if (record->second.main)
                returningMain = id;
        }
        bool taken = false;
        for (const auto& [other, q] : placed)
            if (other != id && q.enabled && overlap(p, q))
                taken = true;
        // Without an anchor, or when the spot overlaps any other enabled output (returning ones
        // included), it goes right of the rightmost edge at y 0, or to 0, 0 when nothing else is
        // on.
        if (!found || taken) {
            int right = std::numeric_limits<int>::min();
            for (const auto& [other, q] : placed)
                if (other != id && q.enabled)
                    right = std::max(right, q.x + q.width);
            p.x = right == std::numeric_limits<int>::min() ? 0 : right;
            p.y = 0;
        }
    }

    // The main display afterwards.
    const Placed* mainPlaced = placed.contains(main) && placed[main].enabled ? &placed[main] : nullptr;
    // Main is chosen in this order: a returning former main; the current main if it sits at 0, 0;
    // the lowest-id enabled output at 0, 0; the current main if still enabled; else the topmost,
    // then leftmost, output.
    DisplayID newMain = returningMain;
    if (!newMain && mainPlaced && mainPlaced->x == 0 && mainPlaced->y == 0)
        newMain = main;
    for (const auto& [id, p] : placed)
        if (!newMain && p.enabled && p.x == 0 && p.y == 0)
            newMain = id;
    if (!newMain && mainPlaced)
        newMain = main;
    DisplayID topLeft = 0;
    for (const auto& [id, p] : placed)
        if (p.enabled && (!topLeft || std::pair{p.y, p.x} < std::pair{placed[topLeft].y, placed[topLeft].x}))
            topLeft = id;
    if (!newMain)
        newMain = topLeft;

    // The compositor's space starts at the layout's top left.
    int left = std::numeric_limits<int>::max(), top = std::numeric_limits<int>::max();
    // The smallest x and y of the enabled outputs set the shift, so an output at -1920 is sent at
    // 0.
    for (const auto& [id, p] : placed)
        if (p.enabled) {
            left = std::min(left, p.x);
            top = std::min(top, p.y);
        }
    OutputPlan plan;
    bool switching = false;
    // Settings carry only differences from the snapshot; an output switched on always gets a mode
    // and a position.
    for (const OutputDevice& d : snapshot.devices) {
        const Placed& p = placed[d.id];
        OutputSettings s;
        const bool shown = snapshot.online(d.id) != nullptr;
        if (p.enabled != shown) {
            s.enabled = p.enabled;
            switching = true;
        }
        if (p.enabled && p.transform != d.transform)
            s.transform = p.transform;
        if (p.enabled) {
            if (s.enabled || p.mode.mode != d.currentMode || std::fabs(p.mode.scale - d.scale) > 1e-6)
                s.mode = p.mode;
            const std::pair position{p.x - left, p.y - top};
            if (s.enabled || position != std::pair{d.x, d.y})
                s.position = position;
        }
        if (s != OutputSettings{})
            plan.settings[d.id] = s;
    }
    // With no output left on there is no order; the compositor decides whether it goes along.
    if (newMain && (newMain != main || switching))
        plan.order = orderAfter(snapshot, plan.settings, newMain);
    return plan;
}

// Notices of the compositor, read on the main thread from a connection of their own, turned
// into reconfiguration callbacks by comparing the outputs before and after.
struct KdeConfigurator::Watch {
    std::unique_ptr<OutputConnection> connection;
    std::unique_ptr<QSocketNotifier> notifier;
    // The snapshot the next one is compared with; null while no compositor answers, so the next
    // snapshot's outputs all count as new.
    std::shared_ptr<const OutputSnapshot> last;
    // While the compositor is gone: looks for the next one.
    QTimer retry;
};

KdeConfigurator::KdeConfigurator(OutputConnection& connection, std::string socket)
    : connection_(connection)
    , socket_(std::move(socket))
    , guardian_(kGuardianFlag, guardedSocket(socket_))
{
}

KdeConfigurator::~KdeConfigurator() = default;

// Refuses a null mode, a mode for another display, a display missing from the snapshot, or a mode
// that does not resolve.
std::int32_t KdeConfigurator::configureMode(ConfigRef config, DisplayID display, const ModeRef& mode)
{
    if (!mode || mode->display != display)
        return kIllegalArgument;
    auto snap = connection_.snapshot();
    const OutputDevice* d = snap ? snap->device(display) : nullptr;
    if (!d || !resolveMode(*d, *mode))
        return kIllegalArgument;
    return edit(config, display, [&](Pending& p) { p.mode = mode; });
}

// Only mirroring off (source 0) on an online display of an open configuration succeeds; any real
// source is noted and refused.
std::int32_t KdeConfigurator::configureMirror(ConfigRef config, DisplayID display, DisplayID source)
{
    auto snap = connection_.snapshot();
    if (!snap || !snap->online(display) || source == display)
        return kIllegalArgument;
    if (source) {
        noteRefusal("KDE's output management has no mirroring");
        return kNotImplemented;
    }
    return isOpen(config) ? kSuccess : kIllegalArgument;
}

std::int32_t KdeConfigurator::configureOrigin(ConfigRef config, DisplayID display, std::int32_t x, std::int32_t y)
{
    // Room for the layout to be moved to start at 0, 0.
    constexpr std::int32_t kReach = 1 << 24;
    if (x < -kReach || x > kReach || y < -kReach || y > kReach)
        return kIllegalArgument;
    return edit(config, display, [&](Pending& p) { p.origin = std::pair{int(x), int(y)}; });
}

std::int32_t KdeConfigurator::completeSettings(Settings settings, std::int32_t scope)
{
    // The records are copied under the lock so that planning and the compositor calls run without
    // holding it.
    std::map<DisplayID, SwitchedOff> switchedOff;
    {
        std::lock_guard guard(mutex_);
        switchedOff = switchedOff_;
    }
    connection_.roundtrip();
    auto before = connection_.snapshot();
    if (!before)
        return kFailure;
    const std::optional<OutputPlan> plan = planOutputs(*before, settings, switchedOff);
    if (!plan)
        return kIllegalArgument;
    // Touched covers the caller's displays, every display the plan changes and, with a new order,
    // the current main and the first in that order.
    std::set<DisplayID> touched;
    for (const auto& entry : settings)
        touched.insert(entry.first);
    std::vector<DisplayID> changing;
    for (const auto& entry : plan->settings)
        changing.push_back(entry.first);
    if (plan->order)
        for (DisplayID id : {before->mainDisplay(), plan->order->front()})
            if (std::find(changing.begin(), changing.end(), id) == changing.end())
                changing.push_back(id);
    touched.insert(changing.begin(), changing.end());

    if (!changing.empty()) {
        // Without a guardian a change for the application only would outlive it: refused.
        if (scope == configscope::kApplicationOnly && !guardian_.hold(changing))
            return kInvalidOperation;
        const OutputConnection::Outcome outcome = connection_.apply(plan->settings, plan->order);
        if (outcome != OutputConnection::Outcome::Applied) {
            // KWin's refusal carries no words of its own.
            noteRefusal(outcome == OutputConnection::Outcome::Failed ? "KWin refused the output configuration"
                                                                     : "the connection to KWin was lost");
            guardian_.settle();
            return kFailure;
        }
    }
    {
        // Where outputs switched off here lay, for when they are switched on again.
        std::lock_guard guard(mutex_);
        // A display switched on again loses its record; one switched off records whether it was
        // main and the positions of every output online before the change, itself included.
        for (const auto& [id, s] : plan->settings) {
            if (s.enabled == std::optional(true))
                switchedOff_.erase(id);
            if (s.enabled == std::optional(false)) {
                SwitchedOff record;
                record.main = before->mainDisplay() == id;
                for (DisplayID shown : before->onlineIds())
                    record.positions[shown] = {before->device(shown)->x, before->device(shown)->y};
                switchedOff_[id] = record;
            }
        }
    }
    // For the login session every touched display is released, and the guardian then settles as it
    // does for every scope.
    if (scope == configscope::kLoginSession)
        guardian_.release(std::vector<DisplayID>(touched.begin(), touched.end()));
    guardian_.settle();
    return kSuccess;
}

// Keeps the flip bit and sets the quarter turns: transform 5 turned to 180 gives 4 | 2 = 6. The
// plan is applied at once, outside any pending configuration.
std::int32_t KdeConfigurator::rotate(DisplayID display, int degrees)
{
    if (degrees != 0 && degrees != 90 && degrees != 180 && degrees != 270)
        return kIllegalArgument;
    connection_.roundtrip();
    auto snap = connection_.snapshot();
    const OutputDevice* d = snap ? snap->online(display) : nullptr;
    if (!d)
        return kIllegalArgument;
    Pending turn;
    turn.transform = (d->transform & 4) | degrees / 90;
    const std::optional<OutputPlan> plan = planOutputs(*snap, {{display, turn}});
    if (!plan)
        return kIllegalArgument;
    return connection_.apply(plan->settings, plan->order) == OutputConnection::Outcome::Applied ? kSuccess : kFailure;
}

// Sets up only once and only under a Qt application; if the connection fails to open, watch_ stays
// empty and a later call tries again.
void KdeConfigurator::watch()
{
    if (!watch_ && QCoreApplication::instance()) {
        // The callbacks run on the main thread: the watch lives there.
        auto watch = std::make_unique<Watch>();
        watch->connection = OutputConnection::open(socket_, nullptr);
        if (watch->connection) {
            watch->last = watch->connection->snapshot();
            watch->retry.setInterval(1000);
            QObject::connect(&watch->retry, &QTimer::timeout, [this] { changed(); });
            watch_ = std::move(watch);
            listen();
        }
    }
}

// Called again after a reconnection, so the notifier watches the connection's current descriptor.
void KdeConfigurator::listen()
{
    watch_->notifier = std::make_unique<QSocketNotifier>(watch_->connection->descriptor(), QSocketNotifier::Read);
    QObject::connect(watch_->notifier.get(), &QSocketNotifier::activated, [this] { changed(); });
}

void KdeConfigurator::changed()
{
    const std::uint64_t reconnections = watch_->connection->reconnections();
    // While the retry timer runs, no dispatch is tried; a failed dispatch drops the notifier and
    // starts retrying each second.
    if (!watch_->retry.isActive() && !watch_->connection->dispatch()) {
        // The compositor has gone: its outputs with it, until another answers.
        watch_->notifier.reset();
        watch_->retry.start();
    }
    auto now = watch_->connection->snapshot();
    // After a reconnection every output of the last snapshot is reported gone and last becomes
    // null, so below every output of the new snapshot is reported as new.
    if (watch_->connection->reconnections() != reconnections) {
        // Another compositor: every output of the one that went is gone, whatever the new one
        // shows.
        watch_->retry.stop();
        listen();
        if (const auto was = std::exchange(watch_->last, nullptr))
            notify(desktop::outputChanges(deviceLooks(*was), {}));
    }
    // No snapshot after having one: every known output is reported gone, once.
    if (!now && watch_->last) {
        const auto was = std::exchange(watch_->last, nullptr);
        notify(desktop::outputChanges(deviceLooks(*was), {}));
        return;
    }
    if (!now || now == watch_->last)
        return;
    const auto was = watch_->last;
    watch_->last = now;
    const std::map<DisplayID, std::uint32_t> changes = desktop::outputChanges(was ? deviceLooks(*was) : desktop::OutputLooks{}, deviceLooks(*now));
    notify(changes);
}

} // namespace vantile::platform::kde

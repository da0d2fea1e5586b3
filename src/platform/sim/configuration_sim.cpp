/*
 * Simulates a display-configuration API over a shared World. begin() hands out a numbered
 * configuration, and the configure calls record each display's intended changes in it under the
 * State mutex. complete() consumes it, turning those changes into timed writes in the world model
 * and scheduling notices through a replaceable delivery. Callbacks live in a shared State that
 * delayed notices and the watcher reach only through weak pointers. Once a callback is registered
 * on the application's main thread and the world has a file, OutsideChanges reports displays whose
 * visible state changed through another process, a timer or a process exit.
 */
#include "platform/sim/configuration_sim.h"

#include "platform/desktop/output_diff.h"

#include "platform/sim/sim_platform.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace vantile::platform::sim {
namespace {

// While a table-only mode runs, the display services hand it out under this id bit.
constexpr std::int32_t kTableOnlyModeBit = 0x10000000;

// An empty optional leaves that aspect alone. mode and nativeMode exclude each other, since
// setting one resets the other, and a mirror of 0 means unmirror.
struct Pending {
    std::optional<std::int32_t> mode;
    std::optional<std::int32_t> nativeMode;
    std::optional<Point> origin;
    std::optional<DisplayID> mirror;
    std::optional<bool> enabled;
};
using Settings = std::map<DisplayID, Pending>;

// A self-reference or an offline source reads as 0, not mirrored.
DisplayID shownSource(const View& view, const View::Shown& s)
{
    DisplayID source = s.display.mirrorSource;
    return source != 0 && source != s.display.id && onlineDisplay(view, source) ? source : 0;
}

// The snapshot that outputChanges compares to find what changed, keyed by display id.
desktop::OutputLooks visibleState(const View& view)
{
    desktop::OutputLooks visible;
    const DisplayID main = shownMainDisplay(view);
    for (const View::Shown& s : view.displays) {
        desktop::OutputLook v;
        v.online = s.display.online;
        v.enabled = s.display.enabled;
        v.active = s.display.active;
        v.main = s.display.id == main;
        v.bounds = shownBounds(view, s);
        v.rotation = s.display.rotation;
        v.mirror = shownSource(view, s);
        if (s.current)
            v.mode = s.current->ioModeID;
        visible[s.display.id] = v;
    }
    return visible;
}

} // namespace

// Handles and tokens start at 1 and only grow, so a finished configuration's handle is never
// reused.
struct SimConfigurator::State {
    mutable std::mutex mutex;
    std::map<std::uint64_t, Settings> open;
    std::uint64_t nextHandle = 1;
    std::map<std::uint64_t, ReconfigurationCallback> callbacks;
    std::uint64_t nextToken = 1;
    Delivery delivery = qtDelivery;

    // Callers hold the mutex; a completed, cancelled or unknown handle gives null.
    Settings* find(ConfigRef config)
    {
        auto it = open.find(config.handle);
        return it == open.end() ? nullptr : &it->second;
    }

    // Runs the callbacks registered at that moment; one removed meanwhile is skipped.
    static void notify(const std::weak_ptr<State>& weak, const std::map<DisplayID, std::uint32_t>& changes)
    {
        std::shared_ptr<State> state = weak.lock();
        if (!state)
            return;
        // Callbacks run with the mutex released, so one may add or remove callbacks; one added
        // during the run is not called. With displays d1, d2 and callbacks A, B the order is
        // A(d1), B(d1), A(d2), B(d2).
        std::vector<std::uint64_t> tokens;
        {
            std::lock_guard lock(state->mutex);
            for (const auto& entry : state->callbacks)
                tokens.push_back(entry.first);
        }
        for (const auto& [display, flags] : changes)
            for (std::uint64_t token : tokens) {
                ReconfigurationCallback callback;
                {
                    std::lock_guard lock(state->mutex);
                    auto it = state->callbacks.find(token);
                    if (it == state->callbacks.end())
                        continue;
                    callback = it->second;
                }
                callback(display, flags);
            }
    }
};

// Changes that other processes make to a world file: the file and its folder are watched
// (the file is replaced by a rename on every write, which ends a watch on the file itself, so
// the file is watched anew after every event), a write that shows later is looked at when it
// shows, and another process's application-only writes are looked at again when it ends. Each
// time, every display whose visible state changed is reported. Nothing runs while nothing
// happens.
class SimConfigurator::OutsideChanges {
public:
    OutsideChanges(World& world, std::weak_ptr<State> state)
        : world_(world)
        , state_(std::move(state))
        , file_(QString::fromStdString(world.path()))
        , folder_(QFileInfo(file_).absolutePath())
    {
        // Every connection uses watcher_ as its context, so none outlives this object.
        QObject::connect(&watcher_, &QFileSystemWatcher::fileChanged, &watcher_, [this] { recheck(); });
        QObject::connect(&watcher_, &QFileSystemWatcher::directoryChanged, &watcher_, [this] { recheck(); });
        later_.setSingleShot(true);
        QObject::connect(&later_, &QTimer::timeout, &watcher_, [this] { recheck(); });
        watchFile();
        // The starting snapshot, taken under the world lock, is what the first recheck compares
        // against.
        auto guard = world_.lock();
        last_ = visibleState(world_.view());
        lookAhead();
    }

    // Notifiers are children of watcher_ and go with it; only the pidfds need closing.
    ~OutsideChanges()
    {
        for (Exit& e : exits_)
            if (e.fd >= 0)
                ::close(e.fd);
    }

    OutsideChanges(const OutsideChanges&) = delete;
    OutsideChanges& operator=(const OutsideChanges&) = delete;

    // This process's own changes are reported by their completion; what they changed is
    // taken in here so that it is not told again as another process's change.
    void absorb()
    {
        // Called just before a delivered notice reaches the callbacks.
        auto guard = world_.lock();
        last_ = visibleState(world_.view());
    }

private:
    // fd is -1 where the pidfd could not be opened; the entry is kept anyway so that owner is not
    // tried again.
    struct Exit {
        Owner owner;
        int fd = -1;
        QSocketNotifier* notifier = nullptr;
    };

    // Differences are worked out under the world lock after reconsider, but callbacks are called
    // only once the lock is released.
    void recheck()
    {
        watchFile();
        std::map<DisplayID, std::uint32_t> changes;
        {
            auto guard = world_.lock();
            world_.reconsider();
            desktop::OutputLooks now = visibleState(world_.view());
            changes = desktop::outputChanges(last_, now);
            last_ = std::move(now);
            lookAhead();
        }
        if (!changes.empty())
            State::notify(state_, changes);
    }

    // The folder is added once. The file's watch is removed and added again so it follows a
    // replacement, and a missing file is left to the folder watch.
    void watchFile()
    {
        if (!watcher_.directories().contains(folder_) && QFileInfo::exists(folder_))
            watcher_.addPath(folder_);
        if (watcher_.files().contains(file_))
            watcher_.removePath(file_);
        if (QFileInfo::exists(file_))
            watcher_.addPath(file_);
    }

    // Arms the moments at which the view changes without the file changing. World lock held.
    void lookAhead()
    {
        // A moment already past starts the timer at 0, so the recheck runs on the next pass of the
        // event loop.
        if (std::optional<std::int64_t> at = world_.nextChangeAt())
            later_.start(std::chrono::milliseconds(std::max<std::int64_t>(*at - world_.now(), 0)));
        else
            later_.stop();
        const std::vector<Owner> owners = world_.foreignApplicationOwners();
        // Owners no longer listed lose their watch; the notifier is deleted later because its own
        // signal may be running.
        std::erase_if(exits_, [&](Exit& e) {
            if (std::find(owners.begin(), owners.end(), e.owner) != owners.end())
                return false;
            if (e.notifier)
                e.notifier->deleteLater();
            if (e.fd >= 0)
                ::close(e.fd);
            return true;
        });
        for (const Owner& owner : owners) {
            if (std::any_of(exits_.begin(), exits_.end(), [&](const Exit& e) { return e.owner == owner; }))
                continue;
            Exit e{owner};
#ifdef SYS_pidfd_open
            // Without pidfd_open, fd stays -1 and that owner's end is noticed only through the
            // file or the timer.
            e.fd = int(::syscall(SYS_pidfd_open, pid_t(owner.pid), 0));
#endif
            if (e.fd >= 0) {
                // Readable once the process has ended; told once.
                e.notifier = new QSocketNotifier(e.fd, QSocketNotifier::Read, &watcher_);
                QSocketNotifier* notifier = e.notifier;
                // A pidfd stays readable after the process ends, so the notifier is switched off
                // at the first signal.
                QObject::connect(notifier, &QSocketNotifier::activated, &watcher_, [this, notifier] {
                    notifier->setEnabled(false);
                    recheck();
                });
            }
            exits_.push_back(e);
        }
    }

    World& world_;
    std::weak_ptr<State> state_;
    QString file_;
    QString folder_;
    QFileSystemWatcher watcher_;
    QTimer later_;
    desktop::OutputLooks last_;
    std::vector<Exit> exits_;
};

SimConfigurator::SimConfigurator(World& world)
    : world_(world)
    , state_(std::make_shared<State>())
{
}

SimConfigurator::~SimConfigurator() = default;

void SimConfigurator::setDelivery(Delivery delivery)
{
    std::lock_guard lock(state_->mutex);
    // An empty delivery restores qtDelivery, so complete() always has one to call.
    state_->delivery = delivery ? std::move(delivery) : Delivery(qtDelivery);
}

std::size_t SimConfigurator::openCount() const
{
    std::lock_guard lock(state_->mutex);
    return state_->open.size();
}

std::int32_t SimConfigurator::begin(ConfigRef* config)
{
    if (config)
        *config = {};
    // An injected 0 answers success without a configuration.
    const SimCall call(world_, "beginConfiguration");
    if (!call.proceeds())
        return call.answer(kFailure);
    if (!config)
        return kIllegalArgument;
    std::lock_guard lock(state_->mutex);
    // The handle's entry is created empty at once, so a configuration with nothing configured can
    // still be completed or cancelled.
    config->handle = state_->nextHandle++;
    state_->open[config->handle];
    return kSuccess;
}

// The mode must belong to the same online display. Its id is first matched against the display's
// modes. Failing that, an id carrying kTableOnlyModeBit is matched against table entries with the
// bit removed, so 0x10000005 selects entry 5.
std::int32_t SimConfigurator::configureMode(ConfigRef config, DisplayID display, const ModeRef& mode)
{
    const SimCall call(world_, "configureMode", display);
    if (!call.proceeds())
        return call.answer(kFailure);
    std::lock_guard lock(state_->mutex);
    Settings* settings = state_->find(config);
    const View::Shown* s = onlineDisplay(world_.view(), display);
    if (!settings || !s || !mode || mode->display != display)
        return kIllegalArgument;
    Pending& p = (*settings)[display];
    for (const SimMode& m : s->display.modes)
        if (m.id == mode->ioModeID) {
            p.mode = m.id;
            p.nativeMode.reset();
            return kSuccess;
        }
    // A running table-only mode, handed back as it was described.
    if ((mode->ioModeID & kTableOnlyModeBit) && s->display.table)
        for (const TableEntry& e : s->display.table->entries)
            if (e.number == (mode->ioModeID & ~kTableOnlyModeBit)) {
                p.nativeMode = e.number;
                p.mode.reset();
                return kSuccess;
            }
    return kIllegalArgument;
}

std::int32_t SimConfigurator::configureTableMode(ConfigRef config, DisplayID display, std::int32_t number)
{
    // The SimCall is given the table number where the other calls are given the display.
    const SimCall call(world_, "tableConfigure", number);
    if (!call.proceeds())
        return call.answer(kFailure);
    std::lock_guard lock(state_->mutex);
    Settings* settings = state_->find(config);
    const View::Shown* s = onlineDisplay(world_.view(), display);
    if (!settings || !s || !s->display.table)
        return kIllegalArgument;
    for (const TableEntry& e : s->display.table->entries)
        if (e.number == number) {
            Pending& p = (*settings)[display];
            p.nativeMode = number;
            p.mode.reset();
            return kSuccess;
        }
    return kIllegalArgument;
}

// Mirroring is kept one level deep, counting this configuration's pending mirrors over the shown
// ones: the source may not mirror anything, and no other display may mirror this one. For example,
// with B pending as a mirror of A, C cannot mirror B and A cannot mirror C. Source 0 is accepted
// for any online display.
std::int32_t SimConfigurator::configureMirror(ConfigRef config, DisplayID display, DisplayID source)
{
    const SimCall call(world_, "configureMirror", display);
    if (!call.proceeds())
        return call.answer(kFailure);
    std::lock_guard lock(state_->mutex);
    Settings* settings = state_->find(config);
    const View& view = world_.view();
    if (!settings || !onlineDisplay(view, display))
        return kIllegalArgument;
    if (source != 0) {
        if (source == display || !onlineDisplay(view, source))
            return kIllegalArgument;
        // The source each display will have, counting what this configuration already holds.
        auto sourceOf = [&](const View::Shown& s) {
            auto it = settings->find(s.display.id);
            if (it != settings->end() && it->second.mirror)
                return *it->second.mirror;
            return shownSource(view, s);
        };
        if (sourceOf(*view.find(source)) != 0)
            return kIllegalArgument;
        for (const View::Shown& other : view.displays)
            if (other.display.id != display && onlineDisplay(view, other.display.id) && sourceOf(other) == display)
                return kIllegalArgument;
    }
    (*settings)[display].mirror = source;
    return kSuccess;
}

// Origins arrive in whole points and are kept as doubles.
std::int32_t SimConfigurator::configureOrigin(ConfigRef config, DisplayID display, std::int32_t x, std::int32_t y)
{
    const SimCall call(world_, "configureOrigin", display);
    if (!call.proceeds())
        return call.answer(kFailure);
    std::lock_guard lock(state_->mutex);
    Settings* settings = state_->find(config);
    if (!settings || !onlineDisplay(world_.view(), display))
        return kIllegalArgument;
    (*settings)[display].origin = Point{double(x), double(y)};
    return kSuccess;
}

// The configuration is erased even when an injected answer is returned; without one, an unknown
// handle is an illegal argument.
std::int32_t SimConfigurator::cancel(ConfigRef config)
{
    const SimCall call(world_, "cancelConfiguration");
    const std::optional<std::int32_t>& injected = call.injected();
    std::lock_guard lock(state_->mutex);
    bool known = state_->open.erase(config.handle) > 0;
    if (injected)
        return *injected;
    return known ? kSuccess : kIllegalArgument;
}

std::int32_t SimConfigurator::complete(ConfigRef config, std::int32_t scope)
{
    const SimCall call(world_, "completeConfiguration", scope);
    const std::optional<std::int32_t>& injected = call.injected();
    Settings settings;
    {
        // The configuration is used up whatever the answer.
        std::lock_guard lock(state_->mutex);
        // An injected answer also replaces the illegal-argument reply to an unknown handle.
        Settings* found = state_->find(config);
        if (!found)
            return injected.value_or(kIllegalArgument);
        settings = std::move(*found);
        state_->open.erase(config.handle);
    }
    if (!call.proceeds())
        return call.answer(kFailure);
    // Only application-only and login-session scopes are accepted; they map to the two write
    // scopes below.
    if (scope != configscope::kApplicationOnly && scope != configscope::kLoginSession)
        return kIllegalArgument;

    // A display that leaves a mirror set is placed to the right of the arrangement, clear of
    // every display that stays independent.
    std::map<DisplayID, Point> placements;
    {
        const View& view = world_.view();
        // A display leaves when this configuration unmirrors it without an origin while it is
        // shown mirroring another.
        auto leaves = [&](DisplayID id) {
            auto it = settings.find(id);
            const View::Shown* s = onlineDisplay(view, id);
            return it != settings.end() && it->second.mirror == DisplayID(0) && !it->second.origin && s
                && shownSource(view, *s) != 0;
        };
        // right starts at 0, so leaving displays never go left of x 0. With independent displays
        // spanning 0 to 1440 and 1440 to 3360, two leaving displays 1920 and 1280 wide go to x
        // 3360 and 5280, in display id order.
        double right = 0;
        for (const View::Shown& s : view.displays) {
            if (!onlineDisplay(view, s.display.id) || leaves(s.display.id))
                continue;
            auto it = settings.find(s.display.id);
            // A pending mirror decides this, otherwise the shown source does; mirrors and empty
            // frames don't push right.
            bool mirrors = it != settings.end() && it->second.mirror ? *it->second.mirror != 0 : shownSource(view, s) != 0;
            Rect frame = shownBounds(view, s);
            // A pending origin replaces the shown one, so the rightmost edge reflects the new
            // arrangement.
            if (it != settings.end() && it->second.origin) {
                frame.x = it->second.origin->x;
                frame.y = it->second.origin->y;
            }
            if (!mirrors && !frame.isEmpty())
                right = std::max(right, frame.maxX());
        }
        for (const auto& entry : settings)
            if (leaves(entry.first)) {
                placements[entry.first] = {right, 0};
                right += shownBounds(view, *view.find(entry.first)).width;
            }
    }

    const Owner me = World::self();
    const Scope writeScope = scope == configscope::kLoginSession ? Scope::Session : Scope::Application;
    const std::int64_t now = world_.now();
    std::map<std::int64_t, std::map<DisplayID, std::uint32_t>> notices;
    world_.edit([&](WorldModel& m) {
        // Writes show after the world's delay; with neverShow set they are recorded but never show
        // and send no notice.
        const std::int64_t showsAt = now + m.delayMs;
        // Each write takes the next sequence number. Notices are grouped by show time with flags
        // ORed per display, so a mode and an origin showing together make one notice with both
        // flags.
        auto add = [&](DisplayID display, std::int64_t at, bool never, std::uint32_t flag, auto set) {
            Write w;
            w.seq = m.nextSeq++;
            w.display = display;
            w.scope = writeScope;
            w.owner = me;
            w.showsAt = at;
            w.never = never;
            set(w);
            m.writes.push_back(w);
            if (!never)
                notices[at][display] |= flag;
        };
        for (const auto& entry : settings) {
            // Named, not bound: the lambdas below capture them (clang 14 cannot capture a binding).
            const DisplayID display = entry.first;
            const auto& p = entry.second;
            // Committing for the login session also moves this process's earlier application-only
            // writes for the display to session scope.
            if (writeScope == Scope::Session)
                for (Write& w : m.writes)
                    if (w.display == display && w.scope == Scope::Application && w.owner == me)
                        w.scope = Scope::Session;
            // A mirror of 0 is reported as kUnmirror.
            if (p.mirror)
                add(display, showsAt, m.neverShow, *p.mirror ? reconfigflags::kMirror : reconfigflags::kUnmirror,
                    [&](Write& w) { w.mirror = *p.mirror; });
            if (auto placed = placements.find(display); placed != placements.end())
                add(display, showsAt, m.neverShow, reconfigflags::kMoved,
                    [&](Write& w) { w.origin = placed->second; });
            if (p.mode || p.nativeMode) {
                const SimDisplay* d = m.find(display);
                // A display with an intermediate mode first shows that mode afterMs from now, even
                // when neverShow is set, and then the requested mode at showsAt; each sends
                // kSetMode at its own time.
                if (d && d->intermediate)
                    add(display, now + d->intermediate->afterMs, false, reconfigflags::kSetMode, [&](Write& w) {
                        w.mode = d->intermediate->mode;
                        w.nativeMode = d->intermediate->nativeMode;
                    });
                add(display, showsAt, m.neverShow, reconfigflags::kSetMode, [&](Write& w) {
                    w.mode = p.mode;
                    w.nativeMode = p.nativeMode;
                });
            }
            if (p.origin)
                add(display, showsAt, m.neverShow, reconfigflags::kMoved, [&](Write& w) { w.origin = p.origin; });
            if (p.enabled)
                add(display, showsAt, m.neverShow, *p.enabled ? reconfigflags::kEnabled : reconfigflags::kDisabled,
                    [&](Write& w) { w.enabled = p.enabled; });
        }
    });

    // Copied under the mutex and called outside it, so the mutex is not held while delivery runs.
    Delivery delivery;
    {
        std::lock_guard lock(state_->mutex);
        delivery = state_->delivery;
    }
    std::weak_ptr<State> weak = state_;
    // There is one delivery per distinct show time, delayed by its distance from now, so with a
    // 500 ms delay the notice comes 500 ms later. A delivery that runs after the State is gone
    // does nothing. Otherwise the watcher first absorbs the new state so it does not report the
    // same change again.
    for (auto& [at, changes] : notices)
        delivery(at - now, [this, weak, changes = std::move(changes)] {
            if (weak.expired())
                return;
            if (outside_)
                outside_->absorb();
            State::notify(weak, changes);
        });
    return kSuccess;
}

std::int32_t SimConfigurator::addReconfigurationCallback(ReconfigurationCallback callback, std::uint64_t* token)
{
    const SimCall call(world_, "addReconfigurationCallback");
    // An injected answer, including 0, returns before anything is registered.
    if (call.injected())
        return *call.injected();
    if (!callback || !token)
        return kIllegalArgument;
    {
        std::lock_guard lock(state_->mutex);
        *token = state_->nextToken++;
        state_->callbacks[*token] = std::move(callback);
    }
    // Other processes' changes are watched for once someone listens, on the main thread of
    // a running application.
    QCoreApplication* app = QCoreApplication::instance();
    // The watcher is made once, on the application's thread, because its timer and notifiers need
    // that thread's event loop; a world without a file is never watched.
    if (!outside_ && !world_.path().empty() && app && QThread::currentThread() == app->thread())
        outside_ = std::make_unique<OutsideChanges>(world_, state_);
    return kSuccess;
}

// Since notify looks each token up again, removing one stops a notice already under way from
// reaching it.
std::int32_t SimConfigurator::removeReconfigurationCallback(std::uint64_t token)
{
    const SimCall call(world_, "removeReconfigurationCallback");
    if (call.injected())
        return *call.injected();
    std::lock_guard lock(state_->mutex);
    return state_->callbacks.erase(token) > 0 ? kSuccess : kIllegalArgument;
}

// Any nonzero enabled counts as on.
std::int32_t SimConfigurator::configureEnabled(ConfigRef config, DisplayID display, std::int32_t enabled)
{
    const SimCall call(world_, "configureEnabled", display);
    if (!call.proceeds())
        return call.answer(kFailure);
    std::lock_guard lock(state_->mutex);
    Settings* settings = state_->find(config);
    // A display switched off is not online, but it is still connected and can be switched on.
    const View::Shown* s = world_.view().find(display);
    if (!settings || !s || !s->display.online)
        return kIllegalArgument;
    (*settings)[display].enabled = enabled != 0;
    return kSuccess;
}

} // namespace vantile::platform::sim

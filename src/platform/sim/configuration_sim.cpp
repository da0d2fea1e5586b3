#include "platform/sim/configuration_sim.h"

#include "platform/sim/sim_platform.h"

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

struct Pending {
    std::optional<std::int32_t> mode;
    std::optional<std::int32_t> nativeMode;
    std::optional<Point> origin;
    std::optional<DisplayID> mirror;
    std::optional<bool> enabled;
};
using Settings = std::map<DisplayID, Pending>;

DisplayID shownSource(const View& view, const View::Shown& s)
{
    DisplayID source = s.display.mirrorSource;
    return source != 0 && source != s.display.id && onlineDisplay(view, source) ? source : 0;
}

} // namespace

struct SimConfigurator::State {
    mutable std::mutex mutex;
    std::map<std::uint64_t, Settings> open;
    std::uint64_t nextHandle = 1;
    std::map<std::uint64_t, ReconfigurationCallback> callbacks;
    std::uint64_t nextToken = 1;
    Delivery delivery = qtDelivery;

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

SimConfigurator::SimConfigurator(World& world)
    : world_(world)
    , state_(std::make_shared<State>())
{
}

SimConfigurator::~SimConfigurator() = default;

void SimConfigurator::setDelivery(Delivery delivery)
{
    std::lock_guard lock(state_->mutex);
    state_->delivery = delivery ? std::move(delivery) : Delivery(qtDelivery);
}

std::size_t SimConfigurator::openCount() const
{
    std::lock_guard lock(state_->mutex);
    return state_->open.size();
}

std::int32_t SimConfigurator::begin(ConfigRef* config)
{
    auto guard = world_.lock();
    if (config)
        *config = {};
    // An injected 0 answers success without a configuration.
    if (auto code = world_.enter("beginConfiguration"))
        return *code;
    if (world_.broken())
        return kFailure;
    if (!config)
        return kIllegalArgument;
    std::lock_guard lock(state_->mutex);
    config->handle = state_->nextHandle++;
    state_->open[config->handle];
    return kSuccess;
}

std::int32_t SimConfigurator::configureMode(ConfigRef config, DisplayID display, const ModeRef& mode)
{
    auto guard = world_.lock();
    if (auto code = world_.enter("configureMode", display))
        return *code;
    if (world_.broken())
        return kFailure;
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
    auto guard = world_.lock();
    if (auto code = world_.enter("tableConfigure", number))
        return *code;
    if (world_.broken())
        return kFailure;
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

std::int32_t SimConfigurator::configureMirror(ConfigRef config, DisplayID display, DisplayID source)
{
    auto guard = world_.lock();
    if (auto code = world_.enter("configureMirror", display))
        return *code;
    if (world_.broken())
        return kFailure;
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

std::int32_t SimConfigurator::configureOrigin(ConfigRef config, DisplayID display, std::int32_t x, std::int32_t y)
{
    auto guard = world_.lock();
    if (auto code = world_.enter("configureOrigin", display))
        return *code;
    if (world_.broken())
        return kFailure;
    std::lock_guard lock(state_->mutex);
    Settings* settings = state_->find(config);
    if (!settings || !onlineDisplay(world_.view(), display))
        return kIllegalArgument;
    (*settings)[display].origin = Point{double(x), double(y)};
    return kSuccess;
}

std::int32_t SimConfigurator::cancel(ConfigRef config)
{
    auto guard = world_.lock();
    std::optional<std::int32_t> injected = world_.enter("cancelConfiguration");
    std::lock_guard lock(state_->mutex);
    bool known = state_->open.erase(config.handle) > 0;
    if (injected)
        return *injected;
    return known ? kSuccess : kIllegalArgument;
}

std::int32_t SimConfigurator::complete(ConfigRef config, std::int32_t scope)
{
    auto guard = world_.lock();
    std::optional<std::int32_t> injected = world_.enter("completeConfiguration", scope);
    Settings settings;
    {
        // The configuration is used up whatever the answer.
        std::lock_guard lock(state_->mutex);
        Settings* found = state_->find(config);
        if (!found)
            return injected.value_or(kIllegalArgument);
        settings = std::move(*found);
        state_->open.erase(config.handle);
    }
    if (injected)
        return *injected;
    if (world_.broken())
        return kFailure;
    if (scope != configscope::kApplicationOnly && scope != configscope::kLoginSession)
        return kIllegalArgument;

    // A display that leaves a mirror set is placed to the right of the arrangement, clear of
    // every display that stays independent.
    std::map<DisplayID, Point> placements;
    {
        const View& view = world_.view();
        auto leaves = [&](DisplayID id) {
            auto it = settings.find(id);
            const View::Shown* s = onlineDisplay(view, id);
            return it != settings.end() && it->second.mirror == DisplayID(0) && !it->second.origin && s
                && shownSource(view, *s) != 0;
        };
        double right = 0;
        for (const View::Shown& s : view.displays) {
            if (!onlineDisplay(view, s.display.id) || leaves(s.display.id))
                continue;
            auto it = settings.find(s.display.id);
            bool mirrors = it != settings.end() && it->second.mirror ? *it->second.mirror != 0 : shownSource(view, s) != 0;
            Rect frame = shownBounds(view, s);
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
        const std::int64_t showsAt = now + m.delayMs;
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
        for (const auto& [display, p] : settings) {
            if (writeScope == Scope::Session)
                for (Write& w : m.writes)
                    if (w.display == display && w.scope == Scope::Application && w.owner == me)
                        w.scope = Scope::Session;
            if (p.mirror)
                add(display, showsAt, m.neverShow, *p.mirror ? reconfigflags::kMirror : reconfigflags::kUnmirror,
                    [&](Write& w) { w.mirror = *p.mirror; });
            if (auto placed = placements.find(display); placed != placements.end())
                add(display, showsAt, m.neverShow, reconfigflags::kMoved,
                    [&](Write& w) { w.origin = placed->second; });
            if (p.mode || p.nativeMode) {
                const SimDisplay* d = m.find(display);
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

    Delivery delivery;
    {
        std::lock_guard lock(state_->mutex);
        delivery = state_->delivery;
    }
    std::weak_ptr<State> weak = state_;
    for (auto& [at, changes] : notices)
        delivery(at - now, [weak, changes = std::move(changes)] { State::notify(weak, changes); });
    return kSuccess;
}

std::int32_t SimConfigurator::addReconfigurationCallback(ReconfigurationCallback callback, std::uint64_t* token)
{
    auto guard = world_.lock();
    if (auto code = world_.enter("addReconfigurationCallback"))
        return *code;
    if (!callback || !token)
        return kIllegalArgument;
    std::lock_guard lock(state_->mutex);
    *token = state_->nextToken++;
    state_->callbacks[*token] = std::move(callback);
    return kSuccess;
}

std::int32_t SimConfigurator::removeReconfigurationCallback(std::uint64_t token)
{
    auto guard = world_.lock();
    if (auto code = world_.enter("removeReconfigurationCallback"))
        return *code;
    std::lock_guard lock(state_->mutex);
    return state_->callbacks.erase(token) > 0 ? kSuccess : kIllegalArgument;
}

std::int32_t SimConfigurator::configureEnabled(ConfigRef config, DisplayID display, std::int32_t enabled)
{
    auto guard = world_.lock();
    if (auto code = world_.enter("configureEnabled", display))
        return *code;
    if (world_.broken())
        return kFailure;
    std::lock_guard lock(state_->mutex);
    Settings* settings = state_->find(config);
    // A display switched off is not online, but it is still connected and can be switched on.
    const View::Shown* s = world_.view().find(display);
    if (!settings || !s || !s->display.online)
        return kIllegalArgument;
    (*settings)[display].enabled = enabled != 0;
    return kSuccess;
}

// ---- the mode table's configure entry point ----

std::int32_t SimWindowServerModes::configureMode(ConfigRef config, DisplayID display, std::int32_t number)
{
    if (!configurator_)
        return kNotImplemented;
    return configurator_->configureTableMode(config, display, number);
}

} // namespace vantile::platform::sim

#include "platform/sim/world.h"

#include "platform/file_kit.h"
#include "platform/runtime_folder.h"
#include "platform/sim/emulated_monitor.h"
#include "platform/sim/file_lock.h"
#include "platform/sim/world_json.h"

#include <QString>
#include <QUuid>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <limits>
#include <map>
#include <sstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

extern const char* const kVantileDefaultWorld;

namespace vantile::platform::sim {
namespace {

constexpr auto kStatInterval = std::chrono::milliseconds(1);
constexpr auto kLivenessInterval = std::chrono::milliseconds(20);

std::int64_t wallMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

struct ProcessStat {
    char state = 0;
    std::uint64_t start = 0;
};

std::optional<ProcessStat> processStat(std::int64_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The command name may hold spaces and parentheses; fields resume after the last ')'.
    auto close = stat.rfind(')');
    if (close == std::string::npos || close + 2 >= stat.size())
        return std::nullopt;
    std::istringstream fields(stat.substr(close + 2));
    ProcessStat result;
    std::string field;
    for (int i = 3; i <= 22 && fields >> field; ++i) {
        if (i == 3)
            result.state = field.empty() ? 0 : field[0];
        if (i == 22) {
            result.start = std::stoull(field);
            return result;
        }
    }
    return std::nullopt;
}

std::uint64_t processStart(std::int64_t pid)
{
    std::optional<ProcessStat> stat = processStat(pid);
    return stat ? stat->start : 0;
}

bool processAlive(const Owner& owner)
{
    if (owner.pid <= 0)
        return false;
    if (::kill(pid_t(owner.pid), 0) != 0 && errno != EPERM)
        return false;
    // A process that has ended but is not yet reaped is gone too.
    std::optional<ProcessStat> stat = processStat(owner.pid);
    return stat && stat->start == owner.start && stat->state != 'Z' && stat->state != 'X';
}

std::optional<std::string> readWhole(const std::string& path, std::string* error)
{
    int failure = 0;
    std::optional<std::string> contents = readFile(path, &failure);
    if (!contents)
        *error = std::strerror(failure);
    return contents;
}

// Replaces the file in one step so readers never see half a world.
bool writeWhole(const std::string& path, const std::string& contents)
{
    return replaceFile(path, contents, {.mode = 0600, .exactMode = false, .sync = false}) == 0;
}

// A virtual display as the display services show it: one mode at its logical size, twice that
// in pixels with HiDPI, and a UUID that follows from its vendor, product and serial, so a
// display made again with the same serial keeps its key.
SimDisplay shownVirtual(const SimVirtualDisplay& v)
{
    static const QUuid space = QUuid::fromString(QStringLiteral("6F0C4B1E-2A57-4C1D-9E3B-7D5A8F2C1B40"));
    SimDisplay d;
    d.id = v.id;
    d.uuid = QUuid::createUuidV5(space, QStringLiteral("%1-%2-%3").arg(v.vendor).arg(v.product).arg(v.serial))
                 .toString(QUuid::WithoutBraces)
                 .toUpper()
                 .toStdString();
    d.vendor = v.vendor;
    d.model = v.product;
    d.serial = v.serial;
    d.origin = v.origin;
    d.screenName = v.name;
    d.physicalSize = {v.widthMm, v.heightMm};
    const int scale = v.hiDPI ? 2 : 1;
    SimMode mode;
    mode.id = 1;
    mode.width = v.width;
    mode.height = v.height;
    mode.pixelWidth = v.width * scale;
    mode.pixelHeight = v.height * scale;
    mode.hz = v.hz;
    mode.ioFlags = modeflags::kValid | modeflags::kSafe | modeflags::kDefault;
    d.modes = {mode};
    d.currentMode = mode.id;
    d.canRotate = false;
    return d;
}

} // namespace

std::shared_ptr<World> World::inMemory(WorldModel model)
{
    std::shared_ptr<World> world(new World());
    world->model_ = std::move(model);
    return world;
}

std::shared_ptr<World> World::openFile(const std::string& path)
{
    std::shared_ptr<World> world(new World());
    world->path_ = path;
    world->refreshFromFile();
    return world;
}

std::shared_ptr<World> World::openDefault()
{
    if (const char* named = std::getenv("VANTILE_WORLD"); named && *named)
        return openFile(named);
    const RuntimeFolder folder = runtimeFolder();
    if (!folder.usable()) {
        // Nothing in a folder that is not the user's own is read or made. The program says so
        // itself before it starts (the rotation worker has no one to tell).
        std::shared_ptr<World> world(new World());
        world->path_ = folder.path + "/world.json";
        world->brokenMessage_ = folder.refusal;
        return world;
    }
    const std::string path = folder.path + "/world.json";
    // First use: start from the built-in default world. The file appears whole, and only
    // when no other process made it first.
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        createFile(path, kVantileDefaultWorld, {.mode = 0600, .exactMode = false, .sync = false});
    }
    return openFile(path);
}

WorldModel World::defaultModel()
{
    return parseWorld(kVantileDefaultWorld);
}

World::~World() = default;

void World::refreshFromFile()
{
    if (path_.empty())
        return;
    auto now = std::chrono::steady_clock::now();
    if (stamp_.size >= 0 && now - lastStat_ < kStatInterval)
        return;
    lastStat_ = now;
    struct stat st {};
    FileStamp stamp;
    if (::stat(path_.c_str(), &st) == 0)
        stamp = {std::uint64_t(st.st_ino), std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
                 std::int64_t(st.st_size)};
    if (stamp == stamp_ && stamp.size >= 0)
        return;
    stamp_ = stamp;
    std::string error;
    auto contents = readWhole(path_, &error);
    if (!contents) {
        setBroken("the world file " + path_ + " cannot be read: " + error);
        return;
    }
    try {
        model_ = parseWorld(*contents);
        setBroken({});
    } catch (const WorldFormatError& e) {
        setBroken("the world file " + path_ + " is not usable: " + e.what());
    }
    viewValid_ = false;
}

void World::setBroken(std::string message)
{
    // Told by the calls that fail on it, in the sentence the person reads.
    brokenMessage_ = std::move(message);
}

void World::markChanged()
{
    viewValid_ = false;
}

void World::resolve()
{
    std::int64_t t = now();

    WorldModel shown = model_;
    nextChangeAt_ = 0;
    hasForeignOwned_ = false;
    // Virtual displays join the displays before the writes, which may move or mirror them.
    for (const SimVirtualDisplay& v : model_.virtualDisplays) {
        if (!(v.owner == self()))
            hasForeignOwned_ = true;
        if (!v.applied || !alive(v.owner) || shown.find(v.id))
            continue;
        if (v.listedAt > t) {
            if (nextChangeAt_ == 0 || v.listedAt < nextChangeAt_)
                nextChangeAt_ = v.listedAt;
            continue;
        }
        shown.displays.push_back(shownVirtual(v));
    }
    // Writes are kept in order; the newest applicable write of each setting wins.
    std::vector<const Write*> ordered;
    for (const Write& w : model_.writes)
        ordered.push_back(&w);
    std::map<DisplayID, const TransferCurves*> installed;
    std::stable_sort(ordered.begin(), ordered.end(), [](auto* a, auto* b) { return a->seq < b->seq; });
    for (const Write* w : ordered) {
        if (w->scope == Scope::Application && !(w->owner == self()))
            hasForeignOwned_ = true;
        if (w->never)
            continue;
        if (w->showsAt > t) {
            if (nextChangeAt_ == 0 || w->showsAt < nextChangeAt_)
                nextChangeAt_ = w->showsAt;
            continue;
        }
        if (w->scope == Scope::Application && !alive(w->owner))
            continue;
        SimDisplay* d = shown.find(w->display);
        if (!d)
            continue;
        if (w->mode) {
            d->currentMode = *w->mode;
            d->nativeMode.reset();
        }
        if (w->nativeMode)
            d->nativeMode = *w->nativeMode;
        if (w->origin)
            d->origin = *w->origin;
        if (w->mirror)
            d->mirrorSource = *w->mirror;
        if (w->enabled)
            d->enabled = *w->enabled;
        if (w->rotation)
            d->rotation = *w->rotation;
        if (w->transfer)
            installed[w->display] = &*w->transfer;
        if (w->hdr && d->hdr)
            d->hdr->enabled = *w->hdr;
    }

    // A monitor switched to an input on which this computer is not seen drops its display.
    for (SimFramebuffer& fb : shown.framebuffers) {
        SimDisplay* d = fb.display != 0 ? shown.find(fb.display) : nullptr;
        if (!d)
            continue;
        for (SimBus& bus : fb.buses) {
            SimMonitor* monitor = bus.monitor ? &*bus.monitor : nullptr;
            const SimVcp* input = monitor && monitor->seenOnInputs ? monitor->find(0x60) : nullptr;
            if (!input)
                continue;
            if (input->pending && input->pendingAt > t && (nextChangeAt_ == 0 || input->pendingAt < nextChangeAt_))
                nextChangeAt_ = input->pendingAt;
            const std::uint16_t shownInput = effectiveValue(*input, t);
            const auto& seen = *monitor->seenOnInputs;
            if (std::find(seen.begin(), seen.end(), shownInput) == seen.end())
                d->online = false;
        }
    }

    view_.displays.clear();
    view_.displays.reserve(shown.displays.size());
    for (SimDisplay& d : shown.displays) {
        View::Shown s;
        s.display = std::move(d);
        auto table = installed.find(s.display.id);
        s.transfer = table != installed.end() ? *table->second : s.display.transfer.calibration();
        for (const SimMode& m : s.display.modes) {
            auto ref = std::make_shared<DisplayMode>(DisplayMode{s.display.id, m.id, m.ioFlags, m.width, m.height,
                                                                 m.pixelWidth, m.pixelHeight, m.hz, m.usable});
            // Identifiers may repeat (a system list can hold a mode twice); the first one is current.
            if (!s.current && s.display.currentMode && *s.display.currentMode == m.id)
                s.current = ref;
            s.modes.push_back(std::move(ref));
        }
        view_.displays.push_back(std::move(s));
    }
    // Table entries are pointed to only after the vector stopped moving.
    for (View::Shown& s : view_.displays) {
        if (!s.display.nativeMode || !s.display.table)
            continue;
        for (const TableEntry& e : s.display.table->entries)
            if (e.number == *s.display.nativeMode) {
                s.native = &e;
                break;
            }
        if (!s.native)
            continue;
        // While a table-only mode runs, the public services describe it as a mode that is
        // flagged as such and not safe for the desktop.
        const TableEntry& e = *s.native;
        int scale = int(e.scale);
        s.current = std::make_shared<DisplayMode>(DisplayMode{
            s.display.id, 0x10000000 | e.number, (e.flags | modeflags::kTableOnly) & ~modeflags::kSafe,
            int(e.width), int(e.height), int(e.width) * scale, int(e.height) * scale, e.hz, false});
    }
    viewValid_ = true;
    lastResolve_ = std::chrono::steady_clock::now();
}

const View& World::view()
{
    refreshFromFile();
    bool stale = !viewValid_ || (nextChangeAt_ != 0 && now() >= nextChangeAt_)
        || (hasForeignOwned_ && std::chrono::steady_clock::now() - lastResolve_ > kLivenessInterval);
    if (stale)
        resolve();
    return view_;
}

const WorldModel& World::base()
{
    refreshFromFile();
    return model_;
}

WorldModel World::model()
{
    auto guard = lock();
    refreshFromFile();
    return model_;
}

void World::edit(const std::function<void(WorldModel&)>& change)
{
    auto guard = lock();
    if (path_.empty()) {
        change(model_);
        markChanged();
        return;
    }
    FileLock fileLock(path_);
    stamp_ = {};
    refreshFromFile();
    if (broken())
        return;
    change(model_);
    // Writes and virtual displays of processes that are gone can never show again.
    std::erase_if(model_.writes, [this](const Write& w) { return w.scope == Scope::Application && !alive(w.owner); });
    std::erase_if(model_.virtualDisplays, [this](const SimVirtualDisplay& v) { return !alive(v.owner); });
    writeWhole(path_, serializeWorld(model_));
    stamp_ = {};
    markChanged();
}

std::vector<Owner> World::foreignApplicationOwners()
{
    refreshFromFile();
    std::vector<Owner> owners;
    for (const Write& w : model_.writes)
        if (w.scope == Scope::Application && !(w.owner == self())
            && std::find(owners.begin(), owners.end(), w.owner) == owners.end())
            owners.push_back(w.owner);
    return owners;
}

std::optional<std::int32_t> World::enter(std::string_view call, std::optional<std::int64_t> arg)
{
    // Every call sees the file as it is now, its faults included.
    refreshFromFile();
    if (recording_)
        calls_.push_back(arg ? std::string(call) + "(" + std::to_string(*arg) + ")" : std::string(call));
    for (PendingTrigger& t : triggers_) {
        if (t.call != call || t.seen >= t.nth)
            continue;
        if (++t.seen == t.nth) {
            t.change(model_);
            markChanged();
        }
    }
    for (Fault& f : faults_) {
        if (f.call != call)
            continue;
        ++f.seen;
        if (f.nth == 0 || f.seen == f.nth)
            return f.code;
    }
    return std::nullopt;
}

void World::failCall(std::string call, std::int32_t code, int nth)
{
    auto guard = lock();
    faults_.push_back({std::move(call), code, nth});
}

void World::beforeCall(std::string call, int nth, Trigger change)
{
    auto guard = lock();
    triggers_.push_back({std::move(call), nth, 0, std::move(change)});
}

void World::clearFaults()
{
    auto guard = lock();
    faults_.clear();
    triggers_.clear();
}

void World::recordCalls(bool on)
{
    auto guard = lock();
    recording_ = on;
}

std::vector<std::string> World::calls()
{
    auto guard = lock();
    return calls_;
}

void World::clearCalls()
{
    auto guard = lock();
    calls_.clear();
}

void World::setClock(Clock clock)
{
    auto guard = lock();
    clock_ = std::move(clock);
    markChanged();
}

std::int64_t World::now()
{
    return clock_ ? clock_() : wallMs();
}

Owner World::self()
{
    // Asked again after a fork: the child is another owner than its parent.
    static std::mutex mutex;
    static Owner me;
    std::lock_guard guard(mutex);
    if (me.pid != ::getpid())
        me = {::getpid(), processStart(::getpid())};
    return me;
}

void World::setLiveness(std::function<bool(const Owner&)> alive)
{
    auto guard = lock();
    alive_ = std::move(alive);
    markChanged();
}

bool World::alive(const Owner& owner)
{
    if (owner == self())
        return true;
    return alive_ ? alive_(owner) : processAlive(owner);
}

} // namespace vantile::platform::sim

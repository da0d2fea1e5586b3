#pragma once

#include "platform/desktop_words.h"
#include "platform/sim/world_model.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vantile::platform::sim {

// What the display services show at one moment: the base model with every write that has
// shown and is still owned applied. Derived on demand; nothing here ticks.
struct View {
    struct Shown {
        SimDisplay display;
        std::vector<ModeRef> modes; // parallel to display.modes
        ModeRef current;            // null when the display has no current mode
        const TableEntry* native = nullptr;
        // The transfer tables in place: the newest installed ones that still hold, else the
        // display's calibration.
        TransferCurves transfer;
    };
    std::vector<Shown> displays;

    const Shown* find(DisplayID id) const;
};

// The simulated world: one model, kept in memory or in a JSON file shared by every process
// of the user, with fault injection and a call log for tests.
class World {
public:
    using Clock = std::function<std::int64_t()>;
    using Trigger = std::function<void(WorldModel&)>;

    static std::shared_ptr<World> inMemory(WorldModel model);
    // Never throws: a file that cannot be read or parsed gives a broken world whose message
    // goes to standard error once and whose display calls then fail.
    static std::shared_ptr<World> openFile(const std::string& path);
    // The file named by VANTILE_WORLD, else world.json in the user's runtime folder, made from
    // the default world on first use; a runtime folder that is not safe gives a broken world
    // that says so.
    static std::shared_ptr<World> openDefault();
    static WorldModel defaultModel();

    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    std::unique_lock<std::recursive_mutex> lock() { return std::unique_lock(mutex_); }

    bool broken() const { return !brokenMessage_.empty(); }
    const std::string& brokenMessage() const { return brokenMessage_; }

    // The current view; the caller holds the lock while it uses the reference.
    const View& view();
    // The base model without writes applied; the caller holds the lock.
    const WorldModel& base();
    WorldModel model();

    // The next view is derived afresh from the file as it is now (it may have just changed,
    // or a process that owned writes may have ended).
    void reconsider()
    {
        lastStat_ = {};
        markChanged();
    }
    // The world file, or an empty text for an in-memory world.
    const std::string& path() const { return path_; }
    // World time at which a write that has not shown yet shows, as of the last view; the
    // caller holds the lock.
    std::optional<std::int64_t> nextChangeAt() const
    {
        return nextChangeAt_ != 0 ? std::optional<std::int64_t>(nextChangeAt_) : std::nullopt;
    }
    // The owners of other processes' application-only writes; their end changes what shows.
    // The caller holds the lock.
    std::vector<Owner> foreignApplicationOwners();

    // Changes the base model (tests, triggers, other clients); in a file world this is a
    // locked read-modify-write of the file.
    void edit(const std::function<void(WorldModel&)>& change);

    // Fault injection. nth counts calls from the moment the rule is added, starting at 1;
    // nth 0 means every call.
    void failCall(std::string call, std::int32_t code, int nth = 0);
    // Runs `change` on the model just before the nth call (from now) of `call`.
    void beforeCall(std::string call, int nth, Trigger change);
    void clearFaults();

    void recordCalls(bool on);
    std::vector<std::string> calls();
    void clearCalls();

    void setClock(Clock clock);
    std::int64_t now();

    static Owner self();
    // Whether the process that owns a write still runs. Replaceable for tests.
    void setLiveness(std::function<bool(const Owner&)> alive);
    // Whether an owner still runs: this process always does.
    bool alive(const Owner& owner);

private:
    friend class SimCall;
    World() = default;
    // The gate's work (SimCall): logs the call, runs the triggers due, and answers an injected
    // status code when one applies.
    std::optional<std::int32_t> enter(std::string_view call, std::optional<std::int64_t> arg);
    void refreshFromFile();
    void setBroken(std::string message);
    void resolve();
    void markChanged();

    mutable std::recursive_mutex mutex_;
    WorldModel model_;
    View view_;
    bool viewValid_ = false;
    std::int64_t nextChangeAt_ = 0; // world time at which a pending write shows
    bool hasForeignOwned_ = false; // application writes or virtual displays of other processes
    std::chrono::steady_clock::time_point lastResolve_{};

    std::string path_; // empty for an in-memory world
    std::string brokenMessage_;
    struct FileStamp {
        std::uint64_t inode = 0;
        std::int64_t mtimeNs = 0;
        std::int64_t size = -1;
        bool operator==(const FileStamp&) const = default;
    } stamp_;
    std::chrono::steady_clock::time_point lastStat_{};

    struct Fault {
        std::string call;
        std::int32_t code;
        int nth;
        int seen = 0;
    };
    struct PendingTrigger {
        std::string call;
        int nth;
        int seen = 0;
        Trigger change;
    };
    std::vector<Fault> faults_;
    std::vector<PendingTrigger> triggers_;
    bool recording_ = false;
    std::vector<std::string> calls_;

    Clock clock_;
    std::function<bool(const Owner&)> alive_;
};

// The one gate every simulated call passes first. Made, it has taken the world's lock for the
// rest of the call, logged the call, run the triggers due before it and found the status code
// a test injected for it; the call then answers by it.
class SimCall {
public:
    SimCall(World& world, std::string_view name, std::optional<std::int64_t> arg = {})
        : guard_(world.lock()), injected_(world.enter(name, arg)), broken_(world.broken())
    {
        // The sentence made from the failure names the file and the place of its fault.
        if (broken_)
            noteRefusal(world.brokenMessage());
    }

    // The code a test injected for this call.
    const std::optional<std::int32_t>& injected() const { return injected_; }
    // A world file that cannot be read: display calls fail.
    bool broken() const { return broken_; }
    // Whether the call answers as it would without faults: nothing injected, a sound world.
    bool proceeds() const { return !injected_ && !broken_; }
    // What a call that does not proceed answers: the injected code, else `fallback`.
    template <typename T>
    T answer(T fallback) const
    {
        return injected_ ? T(*injected_) : fallback;
    }

private:
    std::unique_lock<std::recursive_mutex> guard_;
    std::optional<std::int32_t> injected_;
    bool broken_;
};

} // namespace vantile::platform::sim

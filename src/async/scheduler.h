#pragma once

#include <chrono>
#include <functional>
#include <utility>

namespace vantile::async {

using Millis = std::chrono::milliseconds;
using WallTime = std::chrono::system_clock::time_point;

// Where main-thread work runs. Delays are measured on the monotonic clock, never the wall clock.
class Scheduler {
public:
    virtual ~Scheduler() = default;

    // Runs fn on a later turn of the main thread. Safe to call from any thread.
    virtual void post(std::function<void()> fn) = 0;
    // Runs fn on the main thread once delay has passed on the monotonic clock.
    virtual void postAfter(Millis delay, std::function<void()> fn) = 0;

    // Monotonic time since an arbitrary origin.
    virtual Millis now() const = 0;
    virtual WallTime wallNow() const = 0;

    // Brackets work on another thread that posts back when it ends; the virtual scheduler waits
    // for it, so such work takes no virtual time. finishOutsideWork posts then and ends the work
    // in one step; the caller must not touch the scheduler afterwards. Safe from any thread.
    virtual void beginOutsideWork() {}
    virtual void finishOutsideWork(std::function<void()> then) { post(std::move(then)); }
};

// The scheduler that tasks, sleeps and queues use: the one installed by the innermost live
// ScopedScheduler, else a process-wide QtScheduler on the thread that first asks for it.
Scheduler& scheduler();

// Installs a scheduler for its lifetime (tests install a VirtualScheduler).
class ScopedScheduler {
public:
    explicit ScopedScheduler(Scheduler& installed);
    ~ScopedScheduler();
    ScopedScheduler(const ScopedScheduler&) = delete;
    ScopedScheduler& operator=(const ScopedScheduler&) = delete;

private:
    Scheduler* previous_;
};

} // namespace vantile::async

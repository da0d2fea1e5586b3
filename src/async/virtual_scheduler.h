#pragma once

#include "async/scheduler.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <utility>

namespace vantile::async {

// Virtual time for tests. Work runs only inside advance() and runUntilIdle(), on the calling
// thread, ordered by due time and then by posting order. Both wait for outside work (the serial
// queue's jobs) to post back before they move time or return, so a job that waits for the test
// thread itself would never finish.
class VirtualScheduler final : public Scheduler {
public:
    VirtualScheduler();
    ~VirtualScheduler() override;
    VirtualScheduler(const VirtualScheduler&) = delete;
    VirtualScheduler& operator=(const VirtualScheduler&) = delete;

    void post(std::function<void()> fn) override;
    void postAfter(Millis delay, std::function<void()> fn) override;
    Millis now() const override;
    WallTime wallNow() const override;
    void beginOutsideWork() override;
    void finishOutsideWork(std::function<void()> then) override;

    // Moves time forward by delta, stopping at each due time on the way to run what is due.
    void advance(Millis delta);
    // Runs everything due now, including what that work posts, without moving time.
    void runUntilIdle();
    // Sets the wall clock; the monotonic clock does not move.
    void setWallNow(WallTime wall);
    std::size_t pendingCount() const;

private:
    void runThrough(Millis limit);

    mutable std::mutex mutex_;
    std::condition_variable arrived_;
    std::map<std::pair<Millis, std::uint64_t>, std::function<void()>> items_;
    std::uint64_t sequence_ = 0;
    Millis now_{0};
    WallTime wallAtZero_;
    int outside_ = 0;
};

} // namespace vantile::async

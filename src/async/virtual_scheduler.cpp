#include "async/virtual_scheduler.h"

#include <algorithm>

namespace vantile::async {

namespace {
// 2024-01-01 00:00:00 UTC, so wall-clock values in tests are stable.
constexpr std::chrono::seconds wallOrigin{1704067200};
}

VirtualScheduler::VirtualScheduler()
    : wallAtZero_(wallOrigin)
{
}

VirtualScheduler::~VirtualScheduler()
{
    // Dropping pending work tears down the tasks waiting on it, which must not post here again.
    decltype(items_) pending;
    {
        std::lock_guard lock(mutex_);
        pending.swap(items_);
    }
    pending.clear();
}

void VirtualScheduler::post(std::function<void()> fn)
{
    postAfter(Millis{0}, std::move(fn));
}

void VirtualScheduler::postAfter(Millis delay, std::function<void()> fn)
{
    // Notified under the lock: once it is released a test may destroy the scheduler.
    std::lock_guard lock(mutex_);
    items_.emplace(std::make_pair(now_ + std::max(delay, Millis{0}), sequence_++), std::move(fn));
    arrived_.notify_all();
}

Millis VirtualScheduler::now() const
{
    std::lock_guard lock(mutex_);
    return now_;
}

WallTime VirtualScheduler::wallNow() const
{
    std::lock_guard lock(mutex_);
    return wallAtZero_ + now_;
}

void VirtualScheduler::beginOutsideWork()
{
    std::lock_guard lock(mutex_);
    ++outside_;
}

void VirtualScheduler::finishOutsideWork(std::function<void()> then)
{
    std::lock_guard lock(mutex_);
    items_.emplace(std::make_pair(now_, sequence_++), std::move(then));
    --outside_;
    arrived_.notify_all();
}

void VirtualScheduler::advance(Millis delta)
{
    runThrough(now() + delta);
}

void VirtualScheduler::runUntilIdle()
{
    runThrough(now());
}

void VirtualScheduler::setWallNow(WallTime wall)
{
    std::lock_guard lock(mutex_);
    wallAtZero_ = wall - now_;
}

std::size_t VirtualScheduler::pendingCount() const
{
    std::lock_guard lock(mutex_);
    return items_.size();
}

void VirtualScheduler::runThrough(Millis limit)
{
    std::unique_lock lock(mutex_);
    for (;;) {
        // Outside work posts back at the current time: wait for it before time moves on.
        arrived_.wait(lock, [&] {
            return outside_ == 0 || (!items_.empty() && items_.begin()->first.first <= now_);
        });
        if (items_.empty() || items_.begin()->first.first > limit)
            break;
        auto first = items_.begin();
        now_ = std::max(now_, first->first.first);
        auto fn = std::move(first->second);
        items_.erase(first);
        lock.unlock();
        fn();
        fn = nullptr;
        lock.lock();
    }
    now_ = std::max(now_, limit);
}

} // namespace vantile::async

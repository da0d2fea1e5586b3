/*
 * Checks completion<T>, which hands a begin function a Resolve<T> callback and suspends the task
 * until that callback is called. Tasks run on a VirtualScheduler made current by ScopedScheduler
 * and are driven with runUntilIdle. The tests show three rules: only the first resolve counts,
 * cancelling does not end the wait, and a callback dropped without being called ends the task
 * without resuming it.
 */
#include "async/completion.h"
#include "async/virtual_scheduler.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace vantile::async {
namespace {

TEST(Completion, ResumesOnALaterTurnWithTheFirstValue)
{
    VirtualScheduler scheduler;
    ScopedScheduler scope(scheduler);
    Resolve<int> kept;
    std::vector<int> got;
    auto body = [&]() -> Task<> {
        std::function<void(Resolve<int>)> begin = [&](Resolve<int> resolve) {
            resolve(7); // at once, inside the call
            resolve(8); // ignored
            kept = resolve;
        };
        // The first value, 7, resumes the task; 8 and the later 9 are never seen, so got ends as
        // {7, -1}.
        got.push_back(co_await completion<int>(begin));
        got.push_back(-1);
    };
    spawn(std::move(body));
    scheduler.runUntilIdle();
    EXPECT_EQ(got, (std::vector<int>{7, -1}));
    kept(9); // long after: nothing happens
    scheduler.runUntilIdle();
    EXPECT_EQ(got, (std::vector<int>{7, -1}));
}

TEST(Completion, CancellationDoesNotCutTheWaitShort)
{
    VirtualScheduler scheduler;
    ScopedScheduler scope(scheduler);
    Resolve<int> later;
    int got = 0;
    auto body = [&]() -> Task<> {
        std::function<void(Resolve<int>)> begin = [&](Resolve<int> resolve) { later = resolve; };
        got = co_await completion<int>(begin);
    };
    TaskHandle task = spawn(std::move(body));
    scheduler.runUntilIdle();
    // The task stays suspended after cancel until the kept callback is called with 5, and only
    // then is it done.
    task.cancel();
    scheduler.runUntilIdle();
    EXPECT_EQ(got, 0);
    EXPECT_FALSE(task.isDone());
    later(5);
    scheduler.runUntilIdle();
    EXPECT_EQ(got, 5);
    EXPECT_TRUE(task.isDone());
}

// A callback dropped unused ends the task without resuming it; nothing leaks.
TEST(Completion, ADroppedCallbackEndsTheTask)
{
    VirtualScheduler scheduler;
    ScopedScheduler scope(scheduler);
    auto guard = std::make_shared<int>(0);
    std::weak_ptr<int> alive = guard;
    bool resumed = false;
    // The frame owns guard; the weak pointer expiring after the run shows the frame was destroyed.
    auto body = [&, guard = std::move(guard)]() -> Task<> {
        std::function<void(Resolve<int>)> begin = [](Resolve<int>) {};
        co_await completion<int>(begin);
        resumed = true;
    };
    TaskHandle task = spawn(std::move(body));
    scheduler.runUntilIdle();
    EXPECT_FALSE(resumed);
    EXPECT_TRUE(task.isDone());
    EXPECT_TRUE(alive.expired()) << "the task's frame is gone";
}

} // namespace
} // namespace vantile::async

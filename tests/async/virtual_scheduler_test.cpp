/*
 * Tests VirtualScheduler on its own. Delayed work runs by due time, and posting order breaks ties.
 * runUntilIdle runs all work that is due, including work it posts, without moving time. advance
 * also runs work posted during it that falls due before the target. The wall clock moves with
 * virtual time, but setting it leaves monotonic time alone.
 */
#include "async/virtual_scheduler.h"

#include <gtest/gtest.h>

#include <vector>

using namespace std::chrono_literals;
using vantile::async::Millis;
using vantile::async::VirtualScheduler;

TEST(VirtualScheduler, RunsByDueTimeThenPostingOrderAtTheirDueTimes)
{
    VirtualScheduler clock;
    // Indices 1 and 3 are due at 0ms, 2 and 5 at 10ms, and 0 and 4 at 30ms, which gives the
    // expected order below.
    const std::vector<Millis> delays = {30ms, 0ms, 10ms, 0ms, 30ms, 10ms};
    std::vector<std::pair<int, Millis>> ran;
    for (int i = 0; i < int(delays.size()); ++i)
        clock.postAfter(delays[i], [&, i] { ran.emplace_back(i, clock.now()); });

    clock.advance(100ms);
    const std::vector<std::pair<int, Millis>> expected = {
        {1, 0ms}, {3, 0ms}, {2, 10ms}, {5, 10ms}, {0, 30ms}, {4, 30ms}};
    EXPECT_EQ(ran, expected);
    // advance stops at its target even when the last work was due at 30ms.
    EXPECT_EQ(clock.now(), 100ms);
}

TEST(VirtualScheduler, RunUntilIdleRunsFollowUpWorkButDoesNotMoveTime)
{
    VirtualScheduler clock;
    std::vector<int> ran;
    clock.post([&] {
        ran.push_back(1);
        clock.post([&] { ran.push_back(2); });
        clock.postAfter(1ms, [&] { ran.push_back(3); });
    });
    clock.runUntilIdle();
    EXPECT_EQ(ran, (std::vector<int>{1, 2}));
    EXPECT_EQ(clock.now(), 0ms);
    // The item posted with a 1ms delay is not due at time 0, so it is the one left pending.
    EXPECT_EQ(clock.pendingCount(), 1u);

    // Work due inside an advance that posts more work due before the target runs too.
    clock.postAfter(5ms, [&] { clock.postAfter(5ms, [&] { ran.push_back(int(clock.now().count())); }); });
    clock.advance(10ms);
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3, 10}));
}

TEST(VirtualScheduler, WallClockFollowsTimeButSettingItLeavesMonotonicTime)
{
    VirtualScheduler clock;
    const auto wall0 = clock.wallNow();
    clock.advance(1500ms);
    EXPECT_EQ(clock.wallNow() - wall0, 1500ms);

    // Moving the wall clock back an hour leaves now() at 1500ms. Later advances move the wall
    // clock on from the value that was set.
    clock.setWallNow(wall0 - std::chrono::hours(1));
    EXPECT_EQ(clock.now(), 1500ms);
    clock.advance(500ms);
    EXPECT_EQ(clock.wallNow(), wall0 - std::chrono::hours(1) + 500ms);
}

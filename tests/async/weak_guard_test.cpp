/*
 * Tests WeakGuard. A guard made from a Lifetime member, a shared_ptr or a QObject turns false once
 * its owner is destroyed, and work wrapped by guarded then does nothing. A default guard is false
 * from the start. The second test shows a spawned task that checks its guard after sleeping and
 * touches its owner only while the guard holds.
 */
#include "async/task.h"
#include "async/virtual_scheduler.h"
#include "async/weak_guard.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

using namespace std::chrono_literals;
using namespace vantile::async;

namespace {

struct Owner {
    // The guard from this member ties work to the life of the Owner object that contains it.
    Lifetime lifetime;
    int reloads = 0;
};

} // namespace

TEST(WeakGuard, EachKindOfOwnerStopsGuardedWorkOnceGone)
{
    VirtualScheduler clock;
    auto owner = std::make_unique<Owner>();
    auto shared = std::make_shared<int>(0);
    auto object = std::make_unique<QObject>();
    struct Case {
        const char* name;
        WeakGuard guard;
    } cases[] = {{"lifetime", owner->lifetime.guard()}, {"shared", WeakGuard(shared)}, {"qobject", WeakGuard(object.get())},
                 {"empty", WeakGuard()}};
    // The first posting, due at 10ms, runs for the three live guards. The 30ms posting comes after
    // the owners are destroyed at 20ms and does nothing, so each count ends at 1. The empty guard
    // stays at 0.
    int calls[4] = {};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(bool(cases[i].guard), i < 3) << cases[i].name;
        clock.postAfter(10ms, guarded(cases[i].guard, [&calls, i] { ++calls[i]; }));
        clock.postAfter(30ms, guarded(cases[i].guard, [&calls, i] { ++calls[i]; }));
    }
    clock.advance(20ms);
    owner.reset();
    shared.reset();
    object.reset();
    clock.advance(20ms);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(calls[i], i < 3 ? 1 : 0) << cases[i].name;
        EXPECT_FALSE(cases[i].guard) << cases[i].name;
    }
}

TEST(WeakGuard, ATaskWhoseOwnerIsGoneTouchesNothing)
{
    VirtualScheduler clock;
    ScopedScheduler use(clock);
    for (bool destroy : {false, true}) {
        auto owner = std::make_unique<Owner>();
        std::optional<bool> touched;
        // `o` is a plain pointer, so the body dereferences it only after the guard confirms the
        // owner still exists.
        spawn([guard = owner->lifetime.guard(), o = owner.get(), &touched]() -> Task<> {
            co_await sleep(220ms);
            touched = bool(guard);
            if (guard)
                ++o->reloads;
        });
        // At 100ms the body sleeps until 220ms. The owner is destroyed at 100ms or kept, and the
        // body checks its guard when it resumes within the next 200ms.
        clock.advance(100ms);
        if (destroy)
            owner.reset();
        clock.advance(200ms);
        EXPECT_EQ(touched, !destroy);
        if (owner) {
            EXPECT_EQ(owner->reloads, 1);
        }
    }
}

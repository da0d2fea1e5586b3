/*
 * Tests Task, spawn and TaskHandle on a VirtualScheduler. Bodies start on a later scheduler turn.
 * Cancellation sets a flag and runs registered handlers rather than stopping a body. The three
 * sleep kinds differ in how they react to cancellation. Values and exceptions of nested tasks
 * travel through co_await, and waiting frames are destroyed with the scheduler. The small helper
 * coroutines are the nested tasks awaited by the tests. Handles compare and hash by identity.
 */
#include "async/task.h"
#include "async/virtual_scheduler.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

using namespace std::chrono_literals;
using namespace vantile::async;

namespace {

class TaskOnVirtualTime : public ::testing::Test {
protected:
    VirtualScheduler clock;
    ScopedScheduler use{clock};
};

// Sets a flag when destroyed, to see that a task's frame was torn down.
struct TaskDestroyFlag {
    bool* flag;
    ~TaskDestroyFlag() { *flag = true; }
};

// sleepOrThrow raises CancellationError when the task is cancelled, so a cancelled caller never
// receives `value`.
Task<int> sleepThenReturn(Millis delay, int value)
{
    co_await sleepOrThrow(delay);
    co_return value;
}

// With a delay of 0ms this throws without suspending. Otherwise it sleeps first. That is why the
// nested test records the error at 100 and then at 150.
Task<int> failAfter(Millis delay)
{
    if (delay > 0ms)
        co_await sleep(delay);
    throw std::runtime_error("bus error");
}

// Completes without ever suspending. The stack-depth test awaits it 200000 times.
Task<int> immediately(int value)
{
    co_return value;
}

} // namespace

TEST_F(TaskOnVirtualTime, BodiesStartOnALaterTurnInSpawnOrderAfterTheHandleIsStored)
{
    std::map<std::string, TaskHandle> running;
    std::vector<std::string> trace;
    for (std::string name : {"a", "b", "c"}) {
        // The handle is stored in the map only after spawn returns. The body finds it there only
        // because it does not run inside spawn.
        running[name] = spawn([&, name]() -> Task<> {
            // currentTask yields the handle of the spawned task the coroutine belongs to.
            TaskHandle self = co_await currentTask();
            trace.push_back(name + (running.at(name) == self ? "=stored" : "=missing"));
        });
        EXPECT_TRUE(trace.empty()) << "body ran inside spawn";
    }
    EXPECT_FALSE(running["a"].isDone());
    clock.runUntilIdle();
    EXPECT_EQ(trace, (std::vector<std::string>{"a=stored", "b=stored", "c=stored"}));
    for (auto& [name, handle] : running)
        EXPECT_TRUE(handle.isDone()) << name;
}

TEST_F(TaskOnVirtualTime, BodyRunsEvenWhenCancelledBeforeItStarted)
{
    std::optional<bool> sawCancelled;
    // Cancelling before the first turn does not skip the body. The body still runs and sees the
    // flag set.
    TaskHandle h = spawn([&]() -> Task<> {
        sawCancelled = (co_await currentTask()).isCancelled();
    });
    h.cancel();
    EXPECT_TRUE(h.isCancelled());
    clock.runUntilIdle();
    EXPECT_EQ(sawCancelled, true);
    EXPECT_TRUE(h.isDone());
}

enum class Kind { EndEarly, Throw, IgnoreCancel };

struct SleepCase {
    const char* name;
    Kind mode;
    // std::nullopt means the task is never cancelled.
    std::optional<Millis> cancelAt;  // 0 = before the sleep begins
    // The virtual time at which the body gets past its sleep.
    Millis endsAt;
    bool throws;
};

// Google Test uses this to print a parameter in failure messages, so only its name appears.
void PrintTo(const SleepCase& c, std::ostream* out)
{
    *out << c.name;
}

class SleepCancellation : public TaskOnVirtualTime, public ::testing::WithParamInterface<SleepCase> {};

TEST_P(SleepCancellation, EndsAsItsKindSays)
{
    const SleepCase c = GetParam();
    std::optional<Millis> endedAt;
    std::string error;
    TaskHandle h = spawn([&]() -> Task<> {
        try {
            switch (c.mode) {
            case Kind::EndEarly: co_await sleep(1000ms); break;
            case Kind::Throw: co_await sleepOrThrow(1000ms); break;
            case Kind::IgnoreCancel: co_await sleepIgnoringCancel(1000ms); break;
            }
        } catch (const CancellationError& e) {
            error = e.what();
        }
        endedAt = clock.now();
    });
    // An empty optional compares unequal to 0ms, so only the "Before" cases cancel here, before
    // the body has started.
    if (c.cancelAt == 0ms)
        h.cancel();
    clock.runUntilIdle();
    // An empty optional compares less than any duration, so only the 300ms cases take this branch:
    // the clock advances to 300ms, the task is cancelled, and the body has not resumed yet.
    if (c.cancelAt > 0ms) {
        clock.advance(*c.cancelAt);
        h.cancel();
        EXPECT_FALSE(endedAt) << "the sleep must be woken through the scheduler, not inside cancel()";
    }
    // Brings every case to 2000ms in total. For example, a case cancelled at 300ms advances a
    // further 1700ms.
    clock.advance(2000ms - clock.now());
    EXPECT_EQ(endedAt, c.endsAt);
    // Only the Throw kind raises CancellationError. The EndEarly kind wakes without an error.
    EXPECT_EQ(error, c.throws ? "The operation was cancelled." : "");
    EXPECT_EQ(h.isCancelled(), c.cancelAt.has_value());
    EXPECT_TRUE(h.isDone());
    // Nothing may be left pending, including the 1000ms timer of a sleep that was woken at 300ms.
    EXPECT_EQ(clock.pendingCount(), 0u);
}

// EndEarly ends at the moment of cancellation, Throw ends then with an error, and IgnoreCancel
// always sleeps the full 1000ms.
INSTANTIATE_TEST_SUITE_P(
    Kinds, SleepCancellation,
    ::testing::Values(
        SleepCase{"EndEarlyUncancelled", Kind::EndEarly, std::nullopt, 1000ms, false},
        SleepCase{"EndEarlyCancelledDuring", Kind::EndEarly, 300ms, 300ms, false},
        SleepCase{"EndEarlyCancelledBefore", Kind::EndEarly, 0ms, 0ms, false},
        SleepCase{"ThrowUncancelled", Kind::Throw, std::nullopt, 1000ms, false},
        SleepCase{"ThrowCancelledDuring", Kind::Throw, 300ms, 300ms, true},
        SleepCase{"ThrowCancelledBefore", Kind::Throw, 0ms, 0ms, true},
        SleepCase{"IgnoreCancelledDuring", Kind::IgnoreCancel, 300ms, 1000ms, false},
        SleepCase{"IgnoreCancelledBefore", Kind::IgnoreCancel, 0ms, 1000ms, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TaskOnVirtualTime, CancellationHandlersRunSynchronouslyOnceAndOnlyWhileRegistered)
{
    std::vector<std::string> trace;
    CancelRegistration kept;
    TaskHandle h = spawn([&]() -> Task<> {
        TaskHandle self = co_await currentTask();
        // `kept` lives outside the body, so its handler stays registered. `dropped` is destroyed
        // at the end of its scope, which unregisters its handler before any cancel.
        kept = self.onCancel([&] { trace.push_back("kept"); });
        {
            CancelRegistration dropped = self.onCancel([&] { trace.push_back("dropped"); });
        }
        co_await sleep(100ms);
        trace.push_back(std::string("resumed cancelled=") + (self.isCancelled() ? "yes" : "no"));
    });
    clock.runUntilIdle();

    // The handler runs inside the first cancel() call. The second cancel() runs nothing more.
    h.cancel();
    EXPECT_EQ(trace, (std::vector<std::string>{"kept"}));
    h.cancel();
    // The 100ms sleep is woken early by the cancellation and resumes without throwing.
    clock.runUntilIdle();
    EXPECT_EQ(trace, (std::vector<std::string>{"kept", "resumed cancelled=yes"}));

    // Registering on a task that is already cancelled runs the handler at once.
    auto late = h.onCancel([&] { trace.push_back("late"); });
    EXPECT_EQ(trace.back(), "late") << "registered after cancel: runs at once";
}

TEST_F(TaskOnVirtualTime, CancelFromAnotherThreadRunsHandlersThereAndWakesTheSleepOnTheMainThread)
{
    const auto mainThread = std::this_thread::get_id();
    std::thread::id handlerThread, resumedThread;
    std::optional<Millis> endedAt;
    CancelRegistration registration;
    TaskHandle h = spawn([&]() -> Task<> {
        registration = (co_await currentTask()).onCancel([&] { handlerThread = std::this_thread::get_id(); });
        co_await sleep(10s);
        resumedThread = std::this_thread::get_id();
        endedAt = clock.now();
    });
    // Advancing 50ms starts the body, which then sleeps toward 10s.
    clock.advance(50ms);
    // The handlers run on the thread that cancels. The sleep's wake-up goes through the scheduler,
    // so the body resumes only in runUntilIdle, on the main thread, at 50ms.
    std::thread canceller([&] { h.cancel(); });
    canceller.join();
    EXPECT_NE(handlerThread, mainThread);
    EXPECT_NE(handlerThread, std::thread::id());
    clock.runUntilIdle();
    EXPECT_EQ(endedAt, 50ms);
    EXPECT_EQ(resumedThread, mainThread);
}

TEST_F(TaskOnVirtualTime, NestedTasksShareCancellationAndReturnValuesOrErrors)
{
    std::vector<std::string> trace;
    TaskHandle h = spawn([&]() -> Task<> {
        // 3 after 100ms plus 4 at once gives "sum 7", with the clock at 100.
        trace.push_back("sum " + std::to_string(co_await sleepThenReturn(100ms, 3) + co_await immediately(4)));
        for (Millis delay : {0ms, 50ms}) {
            try {
                co_await failAfter(delay);
            } catch (const std::runtime_error& e) {
                trace.push_back(std::string(e.what()) + " at " + std::to_string(clock.now().count()));
            }
        }
        try {
            // This sleep starts at 150 and is due at 1150. The cancel at 400 reaches the nested
            // task through the shared handle, and its CancellationError surfaces in the parent.
            co_await sleepThenReturn(1000ms, 0);
        } catch (const CancellationError&) {
            trace.push_back("cancelled at " + std::to_string(clock.now().count()));
        }
    });
    clock.advance(400ms);
    h.cancel();
    clock.runUntilIdle();
    EXPECT_EQ(trace, (std::vector<std::string>{"sum 7", "bus error at 100", "bus error at 150", "cancelled at 400"}));
    EXPECT_TRUE(h.isDone());
}

TEST_F(TaskOnVirtualTime, ChildTasksSeeTheSpawnedHandleAndMoveOnlyResults)
{
    TaskHandle seen;
    std::unique_ptr<int> result;
    // The child is not spawned itself, yet currentTask inside it returns the handle of the task
    // that awaits it.
    auto child = [&]() -> Task<std::unique_ptr<int>> {
        seen = co_await currentTask();
        co_return std::make_unique<int>(42);
    };
    TaskHandle h = spawn([&]() -> Task<> { result = co_await child(); });
    clock.runUntilIdle();
    EXPECT_EQ(seen, h);
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, 42);
}

TEST_F(TaskOnVirtualTime, ManySynchronousAwaitsDoNotGrowTheStack)
{
    long total = 0;
    // Each immediately completing child must hand control back to the parent without adding a
    // stack frame per await. Otherwise 200000 awaits could overflow the stack.
    spawn([&]() -> Task<> {
        for (int i = 0; i < 200000; ++i)
            total += co_await immediately(1);
    });
    clock.runUntilIdle();
    EXPECT_EQ(total, 200000);
}

TEST_F(TaskOnVirtualTime, TasksEndSilentlyHoweverTheirBodyEnds)
{
    // Errors are not logged: standard error stays empty for every way a body can end.
    ::testing::internal::CaptureStderr();
    // The unreachable co_return is what makes the lambda a coroutine.
    TaskHandle failed = spawn([]() -> Task<> { throw std::runtime_error("lost"); co_return; });
    // A thrown value that is not a std::exception must also end the task without any output.
    TaskHandle odd = spawn([]() -> Task<> { throw 42; co_return; });
    TaskHandle cancelled = spawn([]() -> Task<> { co_await sleepOrThrow(10ms); });
    TaskHandle normal = spawn([]() -> Task<> { co_return; });
    // Cancelled before the body starts, so its sleepOrThrow raises CancellationError, which is
    // also swallowed without output.
    cancelled.cancel();
    clock.runUntilIdle();
    const std::string err = ::testing::internal::GetCapturedStderr();
    for (const TaskHandle& h : {failed, odd, cancelled, normal})
        EXPECT_TRUE(h.isDone());
    EXPECT_EQ(err, "");
}

TEST_F(TaskOnVirtualTime, CapturesOfTheSpawnedCallableLiveAsLongAsTheBody)
{
    std::string seen;
    {
        std::string name = "external display";
        // The spawned lambda object is kept alive with its body, so the copy of `name` outlives
        // the block that owned the original string.
        spawn([name, &seen]() -> Task<> {
            co_await sleep(10ms);
            seen = name;
        });
    }
    clock.advance(10ms);
    EXPECT_EQ(seen, "external display");
}

TEST(TaskTeardown, TasksStillWaitingWhenTheSchedulerGoesAreDestroyed)
{
    bool sleeperGone = false, unstartedGone = false, sleeperRan = false, unstartedRan = false;
    TaskHandle sleeper, unstarted;
    {
        VirtualScheduler clock;
        ScopedScheduler use(clock);
        sleeper = spawn([&]() -> Task<> {
            TaskDestroyFlag flag{&sleeperGone};
            co_await sleepThenReturn(1h, 0);
            sleeperRan = true;
        });
        // Starts the sleeper, which waits an hour on the nested task. The task spawned after this
        // never gets a turn before the scheduler is destroyed.
        clock.runUntilIdle();
        unstarted = spawn([&]() -> Task<> {
            TaskDestroyFlag flag{&unstartedGone};
            unstartedRan = true;
            co_return;
        });
    }
    // Destroying the scheduler destroys the waiting frame without resuming it. Both handles then
    // report done, even the one whose body never started.
    EXPECT_TRUE(sleeperGone);
    EXPECT_FALSE(sleeperRan);
    EXPECT_FALSE(unstartedGone) << "never started, so its locals never existed";
    EXPECT_FALSE(unstartedRan);
    EXPECT_TRUE(sleeper.isDone());
    EXPECT_TRUE(unstarted.isDone());
}

TEST_F(TaskOnVirtualTime, HandlesCompareAndHashByIdentity)
{
    TaskHandle a = spawn([]() -> Task<> { co_return; });
    TaskHandle b = spawn([]() -> Task<> { co_return; });
    TaskHandle a2 = a;
    EXPECT_EQ(a, a2);
    EXPECT_NE(a, b);
    // std::map uses operator< on handles, and std::unordered_set uses std::hash<TaskHandle>. The
    // copy a2 counts as the same element.
    std::map<TaskHandle, int> ordered{{a, 1}, {b, 2}};
    std::unordered_set<TaskHandle> hashed{a, b, a2};
    EXPECT_EQ(ordered.at(a2), 1);
    EXPECT_EQ(hashed.size(), 2u);

    // A default handle refers to no task: it is false, and cancel() leaves it neither cancelled
    // nor done.
    TaskHandle empty;
    EXPECT_FALSE(empty);
    empty.cancel();
    EXPECT_FALSE(empty.isCancelled());
    EXPECT_FALSE(empty.isDone());
    // Lets both spawned bodies finish before the fixture is destroyed.
    clock.runUntilIdle();
}

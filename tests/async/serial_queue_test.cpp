/*
 * Tests SerialQueue: work passed to run executes on one worker thread in submission order, and the
 * coroutine awaiting it resumes through the installed scheduler on the main thread. The
 * QueueOnVirtualTime fixture installs a VirtualScheduler for each test. The shutdown test uses
 * ManualScheduler instead, so the test decides whether the resumptions the queue posts back are
 * run or thrown away. QueueDestroyFlag, kept as a coroutine local, records that a task's frame was
 * destroyed.
 */
#include "async/serial_queue.h"
#include "async/virtual_scheduler.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using namespace vantile::async;

namespace {

// `use` is declared after `clock`, so it is built after the scheduler it installs and destroyed
// before it, because members are destroyed in reverse order.
class QueueOnVirtualTime : public ::testing::Test {
protected:
    VirtualScheduler clock;
    ScopedScheduler use{clock};
};

// Holds posted work until the test runs it, without waiting for anything.
class ManualScheduler final : public Scheduler {
public:
    // The queue's worker thread may post here while the test thread runs or drops items, so the
    // list is only touched under the mutex.
    void post(std::function<void()> fn) override
    {
        std::lock_guard lock(mutex_);
        items_.push_back(std::move(fn));
    }
    // The delay is ignored, so delayed work waits in the same list as immediate work.
    void postAfter(Millis, std::function<void()> fn) override { post(std::move(fn)); }
    // Time never moves, so nothing ever becomes due on its own.
    Millis now() const override { return 0ms; }
    WallTime wallNow() const override { return {}; }
    // Swaps the list out under the lock and runs the items without holding it. A callback that
    // posts again adds to the fresh list, which runs on the next call, and does not deadlock on
    // the non-recursive mutex.
    void runPending()
    {
        std::vector<std::function<void()>> items;
        {
            std::lock_guard lock(mutex_);
            items.swap(items_);
        }
        for (auto& fn : items)
            fn();
    }
    // `items` is declared before the lock, so the lock is released first and the dropped callables
    // are destroyed afterwards, outside the mutex.
    void dropPending()
    {
        std::vector<std::function<void()>> items;
        std::lock_guard lock(mutex_);
        items.swap(items_);
    }

private:
    std::mutex mutex_;
    std::vector<std::function<void()>> items_;
};

// The pointed-to flag must outlive the object that holds the pointer.
struct QueueDestroyFlag {
    bool* flag;
    ~QueueDestroyFlag() { *flag = true; }
};

} // namespace

TEST_F(QueueOnVirtualTime, WorkRunsInOrderOnTheWorkerAndTasksResumeOnTheMainThread)
{
    SerialQueue queue;
    const auto mainThread = std::this_thread::get_id();
    std::vector<std::string> workLog, resumeLog;
    std::mutex workMutex;
    // `i` is captured by value in both lambdas because the loop variable changes before the bodies
    // run.
    for (int i = 0; i < 3; ++i) {
        spawn([&, i]() -> Task<> {
            // run hands the lambda's return value, 2 * i, to the co_await.
            const int twice = co_await queue.run([&, i] {
                // The work runs on the worker thread, so workLog needs its own lock. resumeLog
                // does not, because it is only appended to after resuming on the main thread.
                std::lock_guard lock(workMutex);
                workLog.push_back(std::to_string(i) + (std::this_thread::get_id() == queue.workerId() ? "@worker" : "@other"));
                return 2 * i;
            });
            resumeLog.push_back(std::to_string(twice) + (std::this_thread::get_id() == mainThread ? "@main" : "@other"));
        });
    }
    clock.runUntilIdle();
    EXPECT_NE(queue.workerId(), mainThread);
    EXPECT_EQ(workLog, (std::vector<std::string>{"0@worker", "1@worker", "2@worker"}));
    // 0, 2 and 4 are 2 * i for i = 0, 1 and 2, resumed in spawn order.
    EXPECT_EQ(resumeLog, (std::vector<std::string>{"0@main", "2@main", "4@main"}));
    EXPECT_EQ(clock.now(), 0ms) << "hardware work takes no virtual time";
}

TEST_F(QueueOnVirtualTime, ErrorsOfTheWorkAreRethrownAndMoveOnlyValuesArrive)
{
    SerialQueue queue;
    std::string error;
    std::unique_ptr<int> value;
    spawn([&]() -> Task<> {
        try {
            // The exception thrown on the worker thread comes out of the co_await in the awaiting
            // task.
            co_await queue.run([] { throw std::runtime_error("no acknowledgement"); });
        } catch (const std::runtime_error& e) {
            error = e.what();
        }
        // A move-only result arrives through co_await, so the queue does not need to copy the
        // value.
        value = co_await queue.run([] { return std::make_unique<int>(7); });
    });
    clock.runUntilIdle();
    EXPECT_EQ(error, "no acknowledgement");
    ASSERT_TRUE(value);
    EXPECT_EQ(*value, 7);
}

TEST_F(QueueOnVirtualTime, CancellingTheAwaitingTaskDoesNotCutTheWorkShort)
{
    SerialQueue queue;
    std::thread::id handlerThread;
    int result = 0;
    bool cancelledAfter = false;
    spawn([&]() -> Task<> {
        TaskHandle self = co_await currentTask();
        // The registration stays alive for the whole body. Because cancel() is called inside the
        // work, the handler runs there, on the worker thread.
        auto registration = self.onCancel([&] { handlerThread = std::this_thread::get_id(); });
        // The work captures its own copy of the handle, so it can cancel the task that awaits it.
        auto work = [self] {
            self.cancel();
            std::this_thread::sleep_for(20ms);
            // The result is 5 only if the cancellation is visible after the 20ms of real sleep,
            // which shows the work ran to its end.
            return self.isCancelled() ? 5 : 0;
        };
        // Cancellation does not turn the awaited result into an error: the value 5 still arrives.
        result = co_await queue.run(work);
        cancelledAfter = self.isCancelled();
    });
    clock.runUntilIdle();
    EXPECT_EQ(result, 5);
    EXPECT_TRUE(cancelledAfter);
    EXPECT_EQ(handlerThread, queue.workerId());
}

TEST(SerialQueueShutdown, DestructorRunsQueuedWorkThenTasksResumeOrAreTornDown)
{
    // Runs twice: once running the resumptions posted after the queue is gone, and once dropping
    // them.
    for (bool resume : {true, false}) {
        SCOPED_TRACE(resume ? "resumed" : "torn down");
        ManualScheduler manual;
        ScopedScheduler use(manual);
        std::vector<int> worked, resumed;
        bool gone[3] = {false, false, false};
        {
            SerialQueue queue;
            for (int i = 0; i < 3; ++i) {
                spawn([&, i]() -> Task<> {
                    QueueDestroyFlag flag{&gone[i]};
                    co_await queue.run([&worked, i] {
                        std::this_thread::sleep_for(5ms);
                        worked.push_back(i);
                    });
                    resumed.push_back(i);
                });
            }
            // Starts the three bodies. Each submits its work to the queue and suspends, and then
            // the queue is destroyed at the end of the block.
            manual.runPending();
        }
        // All three items, each with 5ms of real sleep, have finished by the time the destructor
        // returns, in submission order.
        EXPECT_EQ(worked, (std::vector<int>{0, 1, 2}));
        // The resumptions are only posted to the manual scheduler. None has run yet.
        EXPECT_TRUE(resumed.empty());
        // Running the resumptions lets each body finish. Dropping them destroys the posted
        // callables instead. In both cases every frame, and so every QueueDestroyFlag, is
        // destroyed.
        if (resume)
            manual.runPending();
        else
            manual.dropPending();
        EXPECT_EQ(resumed, resume ? (std::vector<int>{0, 1, 2}) : (std::vector<int>{}));
        EXPECT_TRUE(gone[0] && gone[1] && gone[2]);
    }
}

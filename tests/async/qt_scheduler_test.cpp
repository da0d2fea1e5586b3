/*
 * Runs the async layer on the Qt event loop through QtScheduler. Each test posts work or spawns a
 * task and drives QCoreApplication::exec through runEventLoop until the test quits it. The tests
 * cover the order and timing of posted work, a task sleeping and then awaiting a SerialQueue job
 * before it resumes, cancelling from another thread, the destruction of waiting tasks together
 * with their scheduler, and spawn without a ScopedScheduler.
 */
#include "async/qt_scheduler.h"
#include "async/serial_queue.h"
#include "async/task.h"

#include <QCoreApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include <optional>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using namespace vantile::async;

namespace {

// Runs the application's event loop until the test quits it, or fails after a time-out.
void runEventLoop(int timeoutMs = 5000)
{
    // The single-shot guard ends a loop that is never quit, so a broken test fails after the
    // time-out instead of hanging.
    QTimer guard;
    guard.setSingleShot(true);
    bool timedOut = false;
    QObject::connect(&guard, &QTimer::timeout, [&] {
        timedOut = true;
        QCoreApplication::quit();
    });
    guard.start(timeoutMs);
    QCoreApplication::exec();
    EXPECT_FALSE(timedOut) << "event loop timed out";
}

// Sets its flag when the coroutine frame that holds it is destroyed.
struct DestroyFlag {
    bool* flag;
    ~DestroyFlag() { *flag = true; }
};

} // namespace

TEST(QtScheduler, PostsRunInOrderAndDelaysLastAtLeastTheirTimeOnTheMonotonicClock)
{
    QtScheduler qt;
    std::vector<std::pair<int, Millis>> ran;
    const Millis start = qt.now();
    const Millis delays[] = {40ms, 20ms, 40ms};
    for (int i = 0; i < 3; ++i)
        qt.postAfter(delays[i], [&, i] { ran.emplace_back(i, qt.now() - start); });
    qt.post([&] { ran.emplace_back(3, qt.now() - start); });
    qt.post([&] { ran.emplace_back(4, qt.now() - start); });
    qt.postAfter(50ms, [] { QCoreApplication::quit(); });
    runEventLoop();

    ASSERT_EQ(ran.size(), 5u);
    const std::vector<int> order = {ran[0].first, ran[1].first, ran[2].first, ran[3].first, ran[4].first};
    // Immediate posts run first, in the order posted (3, 4); then the 20 ms delay (1); then the
    // two 40 ms delays in the order posted (0 before 2). The quit at 50 ms comes after all five.
    EXPECT_EQ(order, (std::vector<int>{3, 4, 1, 0, 2}));
    EXPECT_GE(ran[2].second, 20ms);
    EXPECT_GE(ran[3].second, 40ms);
    // A loose upper bound, so the delayed work is shown to run and not just to come late.
    EXPECT_LT(ran[2].second, 1000ms);
}

TEST(QtScheduler, TaskSleepsAndResumesOnTheMainThreadAfterQueuedWork)
{
    QtScheduler qt;
    ScopedScheduler use(qt);
    SerialQueue queue;
    const auto mainThread = std::this_thread::get_id();
    std::optional<Millis> slept;
    std::thread::id workThread, resumedThread;
    int value = 0;
    spawn([&]() -> Task<> {
        const Millis before = qt.now();
        co_await sleep(30ms);
        slept = qt.now() - before;
        value = co_await queue.run([&] {
            workThread = std::this_thread::get_id();
            std::this_thread::sleep_for(10ms);
            return 11;
        });
        resumedThread = std::this_thread::get_id();
        QCoreApplication::quit();
    });
    runEventLoop();

    ASSERT_TRUE(slept);
    EXPECT_GE(*slept, 30ms);
    EXPECT_EQ(value, 11);
    // The job runs on the queue's worker thread, while the task resumes on the main thread after
    // it.
    EXPECT_EQ(workThread, queue.workerId());
    EXPECT_EQ(resumedThread, mainThread);
}

TEST(QtScheduler, CancelFromAnotherThreadWakesASleepingTask)
{
    QtScheduler qt;
    ScopedScheduler use(qt);
    std::optional<Millis> slept;
    TaskHandle h = spawn([&]() -> Task<> {
        const Millis before = qt.now();
        // The sleep is 10 s, but the cancel 20 ms in wakes it early; the 5 s bound separates
        // waking from sleeping the whole time.
        co_await sleep(10s);
        slept = qt.now() - before;
        QCoreApplication::quit();
    });
    std::thread canceller([h] {
        std::this_thread::sleep_for(20ms);
        h.cancel();
    });
    runEventLoop();
    canceller.join();

    ASSERT_TRUE(slept);
    EXPECT_LT(*slept, 5s);
    EXPECT_TRUE(h.isDone());
}

TEST(QtScheduler, TasksStillWaitingAreDestroyedWithTheScheduler)
{
    bool gone = false;
    TaskHandle h;
    {
        QtScheduler qt;
        ScopedScheduler use(qt);
        h = spawn([&]() -> Task<> {
            DestroyFlag flag{&gone};
            // This sleep ignores cancel, so only the destruction of the scheduler at the end of
            // the block can end the frame, which sets gone and leaves the handle done.
            co_await sleepIgnoringCancel(1h);
        });
        qt.postAfter(10ms, [] { QCoreApplication::quit(); });
        runEventLoop();
        EXPECT_FALSE(gone);
    }
    EXPECT_TRUE(gone);
    EXPECT_TRUE(h.isDone());
}

TEST(QtScheduler, TheFallbackSchedulerRunsOnTheApplicationLoop)
{
    bool ran = false;
    // No ScopedScheduler is active here, so spawn and sleep use the fallback scheduler, and the
    // test expects it to run on the application's loop.
    spawn([&]() -> Task<> {
        co_await sleep(1ms);
        ran = true;
        QCoreApplication::quit();
    });
    runEventLoop();
    EXPECT_TRUE(ran);
}

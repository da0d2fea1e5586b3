#pragma once

#include "async/scheduler.h"
#include "async/task.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>
#include <utility>

namespace vantile::async {

// One worker thread that runs hardware work in order.
//
//   auto read = [connection] { return connection->readBrightness(); };
//   int value = co_await queue.run(read);
//
// The awaiting task resumes on the main thread with the work's value or its exception.
// Cancelling the task does not cut the wait short; the work itself watches for that.
// The destructor runs the work already queued, then joins. The scheduler must outlive the queue.
class SerialQueue {
public:
    SerialQueue();
    ~SerialQueue();
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    // A lambda that captures objects with destructors must be passed by name (see task.h).
    template <class F>
    auto run(F&& work);

    std::thread::id workerId() const noexcept { return worker_.get_id(); }

private:
    template <class F>
    friend class RunAwaiter;

    void enqueue(std::function<void()> job);
    void loop();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    bool stopping_ = false;
    std::thread worker_;
};

template <class F>
class RunAwaiter {
public:
    using Result = std::invoke_result_t<F&>;
    static_assert(!std::is_reference_v<Result>, "work must return a value, not a reference");

    RunAwaiter(SerialQueue& queue, F work) : queue_(queue), work_(std::move(work)) {}
    RunAwaiter(const RunAwaiter&) = delete;
    RunAwaiter& operator=(const RunAwaiter&) = delete;

    bool await_ready() const noexcept { return false; }

    template <detail::TaskPromise P>
    void await_suspend(std::coroutine_handle<P> h)
    {
        Scheduler& s = scheduler();
        auto waker = std::make_shared<detail::Waker>(h, h.promise().state->root);
        s.beginOutsideWork();
        queue_.enqueue([this, &s, waker = std::move(waker)]() mutable {
            try {
                if constexpr (std::is_void_v<Result>)
                    work_();
                else
                    value_.emplace(work_());
            } catch (...) {
                error_ = std::current_exception();
            }
            // The post hands the results to the main thread; from here on neither this awaiter
            // nor the scheduler is touched on the worker.
            s.finishOutsideWork([w = std::move(waker)] { w->resume(); });
        });
    }

    Result await_resume()
    {
        if (error_)
            std::rethrow_exception(error_);
        if constexpr (!std::is_void_v<Result>)
            return std::move(*value_);
    }

private:
    struct Nothing {};

    SerialQueue& queue_;
    F work_;
    std::optional<std::conditional_t<std::is_void_v<Result>, Nothing, Result>> value_;
    std::exception_ptr error_;
};

template <class F>
auto SerialQueue::run(F&& work)
{
    using Work = std::remove_cvref_t<F>;
    static_assert(std::is_lvalue_reference_v<F> || std::is_trivially_destructible_v<Work>,
                  "name this lambda before co_await: GCC 12 destroys such a temporary twice");
    return RunAwaiter<Work>(*this, Work(std::forward<F>(work)));
}

} // namespace vantile::async

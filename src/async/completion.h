#pragma once

#include "async/scheduler.h"
#include "async/task.h"

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace vantile::async {

// Awaits the one completion of a callback-based call:
//
//   std::function<void(Resolve<Result>)> begin = [&](Resolve<Result> resolve) {
//       stream->startCapture([resolve](std::optional<CaptureError> e) { resolve(Result{e}); });
//   };
//   Result r = co_await completion<Result>(begin);
//
// The task resumes on the main thread, on a later turn, with the first value the callback is
// given; later calls are ignored. Cancelling the task does not cut the wait short. A callback
// dropped without being called ends the waiting task without resuming it.
template <class T>
using Resolve = std::function<void(T)>;

namespace detail {

template <class T>
struct CompletionSlot {
    std::atomic<bool> resolved{false};
    std::optional<T> value;
    std::unique_ptr<Waker> waker;
};

template <class T>
class CompletionAwaiter {
public:
    explicit CompletionAwaiter(std::function<void(Resolve<T>)> start) : start_(std::move(start)) {}
    CompletionAwaiter(const CompletionAwaiter&) = delete;
    CompletionAwaiter& operator=(const CompletionAwaiter&) = delete;

    bool await_ready() const noexcept { return false; }

    template <TaskPromise P>
    void await_suspend(std::coroutine_handle<P> h)
    {
        auto slot = std::make_shared<CompletionSlot<T>>();
        slot->waker = std::make_unique<Waker>(h, h.promise().state->root);
        // Only the callback keeps the slot: once it is gone unused, the waker ends the task.
        slot_ = slot;
        start_([slot](T value) {
            if (slot->resolved.exchange(true, std::memory_order_acq_rel))
                return;
            slot->value.emplace(std::move(value));
            scheduler().post([slot] { slot->waker->resume(); });
        });
        // A callback dropped inside the call must not end the task here, under its own feet:
        // the slot lives at least until a later turn.
        scheduler().post([slot = std::move(slot)] {});
    }

    T await_resume()
    {
        // Called from inside the posted resumption, which holds the slot.
        std::shared_ptr<CompletionSlot<T>> slot = slot_.lock();
        return std::move(*slot->value);
    }

private:
    std::function<void(Resolve<T>)> start_;
    std::weak_ptr<CompletionSlot<T>> slot_;
};

} // namespace detail

// Pass a named std::function: a lambda converted inside the awaiting statement would be a
// temporary that GCC 12 destroys twice (see task.h).
template <class T>
detail::CompletionAwaiter<T> completion(const std::function<void(Resolve<T>)>& start)
{
    return detail::CompletionAwaiter<T>(start);
}

} // namespace vantile::async

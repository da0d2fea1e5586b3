#include "async/task.h"

namespace vantile::async {

namespace detail {

bool SleepAwaiter::suspend(std::coroutine_handle<> h, const std::shared_ptr<TaskState>& state)
{
    const bool cancellable = mode_ != SleepMode::IgnoreCancel;
    if (cancellable && state->isCancelled()) {
        woken_ = true;
        return false;
    }
    Scheduler& s = scheduler();
    auto waker = std::make_shared<Waker>(h, state->root);
    if (cancellable) {
        // May run on another thread: it only posts, and touches this awaiter on the main thread
        // while the waker shows the task still suspended here.
        registration_ = state->onCancel([&s, weak = std::weak_ptr<Waker>(waker), this] {
            s.post([weak, this] {
                auto w = weak.lock();
                if (w && !w->used()) {
                    woken_ = true;
                    w->resume();
                }
            });
        });
    }
    s.postAfter(delay_, [waker] { waker->resume(); });
    return true;
}

void SleepAwaiter::await_resume()
{
    registration_.reset();
    if (woken_ && mode_ == SleepMode::Throw)
        throw CancellationError();
}

} // namespace detail

} // namespace vantile::async

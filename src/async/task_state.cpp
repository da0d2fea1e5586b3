/*
 * Keeps a task's cancel handlers under a mutex. cancel() marks the task once and runs the handlers
 * it takes out, onCancel() stores a handler or runs it at once, and finish() drops the handlers
 * without running them.
 */
#include "async/task.h"

namespace vantile::async {

namespace detail {

void TaskState::cancel()
{
    decltype(handlers_) handlers;
    {
        std::lock_guard lock(mutex_);
        // The exchange makes a second cancel return here, so each stored handler runs at most
        // once.
        if (cancelled_.exchange(true, std::memory_order_acq_rel))
            return;
        handlers.swap(handlers_);
    }
    // Outside the lock, so a handler may register or remove handlers itself.
    for (auto& entry : handlers)
        entry.second();
}

CancelRegistration TaskState::onCancel(std::function<void()> handler)
{
    {
        std::lock_guard lock(mutex_);
        // Once the task is cancelled or done, nothing is stored. A cancelled task runs the handler
        // at once, outside the lock; a finished task drops it.
        if (!isCancelled() && !isDone()) {
            const std::uint64_t id = nextId_++;
            handlers_.emplace_back(id, std::move(handler));
            return CancelRegistration(weak_from_this(), id);
        }
    }
    if (isCancelled())
        handler();
    return {};
}

void TaskState::removeHandler(std::uint64_t id)
{
    // Declared before the lock guard, so a removed handler is destroyed only after the mutex is
    // released.
    std::function<void()> removed;
    std::lock_guard lock(mutex_);
    for (auto it = handlers_.begin(); it != handlers_.end(); ++it) {
        if (it->first == id) {
            removed = std::move(it->second);
            handlers_.erase(it);
            break;
        }
    }
}

void TaskState::finish()
{
    // The handlers are taken out under the lock and destroyed after it is released, without being
    // called.
    decltype(handlers_) handlers;
    {
        std::lock_guard lock(mutex_);
        done_.store(true, std::memory_order_release);
        handlers.swap(handlers_);
    }
}

} // namespace detail

} // namespace vantile::async

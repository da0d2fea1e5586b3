/*
 * Passes cancellation and status queries through to the shared task state. A handle with no state
 * is neither cancelled nor done, ignores cancel() and returns an empty registration.
 */
#include "async/task.h"

namespace vantile::async {

void TaskHandle::cancel() const
{
    if (state_)
        state_->cancel();
}

bool TaskHandle::isCancelled() const noexcept
{
    return state_ && state_->isCancelled();
}

bool TaskHandle::isDone() const noexcept
{
    return state_ && state_->isDone();
}

void TaskHandle::throwIfCancelled() const
{
    if (isCancelled())
        throw CancellationError();
}

CancelRegistration TaskHandle::onCancel(std::function<void()> handler) const
{
    if (!state_)
        return {};
    return state_->onCancel(std::move(handler));
}

} // namespace vantile::async

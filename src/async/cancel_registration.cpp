/*
 * Implements the move-only handle that removes a cancellation handler from its task's state on
 * reset, reassignment or destruction. A weak pointer lets the task state be destroyed first.
 */
#include "async/task.h"

namespace vantile::async {

CancelRegistration::CancelRegistration(std::weak_ptr<detail::TaskState> state, std::uint64_t id)
    : state_(std::move(state)), id_(id)
{
}

CancelRegistration::CancelRegistration(CancelRegistration&& other) noexcept
    : state_(std::move(other.state_)), id_(std::exchange(other.id_, 0))
{
}

CancelRegistration& CancelRegistration::operator=(CancelRegistration&& other) noexcept
{
    if (this != &other) {
        // Drops this object's own handler before taking over the other's, so that handler is not
        // left registered.
        reset();
        state_ = std::move(other.state_);
        id_ = std::exchange(other.id_, 0);
    }
    return *this;
}

CancelRegistration::~CancelRegistration()
{
    reset();
}

void CancelRegistration::reset()
{
    // If the task state is already gone, there is nothing to remove.
    if (auto state = state_.lock())
        state->removeHandler(id_);
    state_.reset();
    id_ = 0;
}

} // namespace vantile::async

#include "async/task.h"

namespace vantile::async {

namespace detail {

void finishRoot(std::coroutine_handle<> root, std::exception_ptr) noexcept
{
    // An error or cancellation that escapes a task's body ends it silently: whoever needed to
    // know has caught it inside the body, and nothing is logged.
    root.destroy();
}

} // namespace detail

TaskHandle spawn(Task<> body)
{
    auto h = detail::TaskAccess::release(body);
    auto state = std::make_shared<detail::TaskState>();
    h.promise().state = state;
    h.promise().isRoot = true;
    state->root = h;
    auto waker = std::make_shared<detail::Waker>(h, h);
    scheduler().post([waker] { waker->resume(); });
    return detail::TaskAccess::handle(std::move(state));
}

} // namespace vantile::async

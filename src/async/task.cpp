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
    if (auto state = state_.lock())
        state->removeHandler(id_);
    state_.reset();
    id_ = 0;
}

namespace detail {

void TaskState::cancel()
{
    decltype(handlers_) handlers;
    {
        std::lock_guard lock(mutex_);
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
    decltype(handlers_) handlers;
    {
        std::lock_guard lock(mutex_);
        done_.store(true, std::memory_order_release);
        handlers.swap(handlers_);
    }
}

Waker::~Waker()
{
    if (!used_)
        root_.destroy();
}

void Waker::resume()
{
    if (used_)
        return;
    used_ = true;
    suspended_.resume();
}

void finishRoot(std::coroutine_handle<> root, std::exception_ptr) noexcept
{
    // An error or cancellation that escapes a task's body ends it silently: whoever needed to
    // know has caught it inside the body, and nothing is logged.
    root.destroy();
}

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

#pragma once

// Main-thread tasks with cooperative cancellation.
//
//   TaskHandle h = spawn([this]() -> Task<> {
//       TaskHandle self = co_await currentTask();
//       co_await sleep(220ms);              // ends early on cancel
//       if (self.isCancelled()) co_return;
//       int n = co_await count();           // Task<int>; shares this task's cancellation
//   });
//   pending_[key] = h;                      // stored before the body runs
//   h.cancel();                             // marks, runs handlers, wakes the sleep
//
// A Task<T> starts only when awaited (or spawned) and belongs to the task that awaits it.
// GCC 12 destroys twice a lambda that captures objects with destructors when it is written inside
// a statement that also awaits: name such a lambda in a statement of its own first.

#include "async/scheduler.h"

#include <atomic>
#include <concepts>
#include <coroutine>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

namespace vantile::async {

class CancellationError : public std::exception {
public:
    const char* what() const noexcept override { return "The operation was cancelled."; }
};

template <class T = void>
class Task;
class TaskHandle;

namespace detail {
class TaskState;
struct TaskAccess;
}

// Keeps a cancellation handler registered while it lives.
class CancelRegistration {
public:
    CancelRegistration() = default;
    CancelRegistration(CancelRegistration&& other) noexcept;
    CancelRegistration& operator=(CancelRegistration&& other) noexcept;
    ~CancelRegistration();
    void reset();

private:
    friend class detail::TaskState;
    CancelRegistration(std::weak_ptr<detail::TaskState> state, std::uint64_t id);

    std::weak_ptr<detail::TaskState> state_;
    std::uint64_t id_ = 0;
};

namespace detail {

class TaskState : public std::enable_shared_from_this<TaskState> {
public:
    void cancel();
    bool isCancelled() const noexcept { return cancelled_.load(std::memory_order_acquire); }
    bool isDone() const noexcept { return done_.load(std::memory_order_acquire); }
    CancelRegistration onCancel(std::function<void()> handler);
    void removeHandler(std::uint64_t id);
    void finish();

    std::coroutine_handle<> root;

private:
    std::mutex mutex_;
    std::atomic<bool> cancelled_{false};
    std::atomic<bool> done_{false};
    std::uint64_t nextId_ = 1;
    std::vector<std::pair<std::uint64_t, std::function<void()>>> handlers_;
};

// Resumes a suspended task once, on the main thread. Dropped unused (its scheduler went away),
// it destroys the whole task so that nothing leaks.
class Waker {
public:
    Waker(std::coroutine_handle<> suspended, std::coroutine_handle<> root) noexcept
        : suspended_(suspended), root_(root)
    {
    }
    ~Waker();
    Waker(const Waker&) = delete;
    Waker& operator=(const Waker&) = delete;

    bool used() const noexcept { return used_; }
    void resume();

private:
    std::coroutine_handle<> suspended_;
    std::coroutine_handle<> root_;
    bool used_ = false;
};

struct PromiseBase;

template <class P>
concept TaskPromise = std::derived_from<P, PromiseBase>;

void finishRoot(std::coroutine_handle<> root, std::exception_ptr error) noexcept;

// Resumes the awaiting coroutine by plain calls instead of symmetric transfer, which GCC does not
// turn into tail calls in unoptimised builds: a child that finishes inside its parent's await
// returns there, so loops of quick awaits keep a flat stack.
struct FinalAwaiter {
    bool await_ready() const noexcept { return false; }
    template <TaskPromise P>
    void await_suspend(std::coroutine_handle<P> h) noexcept;
    void await_resume() const noexcept {}
};

struct PromiseBase {
    std::shared_ptr<TaskState> state;
    std::coroutine_handle<> continuation;
    std::exception_ptr error;
    bool isRoot = false;
    bool runningInline = false;
    bool finishedInline = false;

    PromiseBase() = default;
    PromiseBase(const PromiseBase&) = delete;
    PromiseBase& operator=(const PromiseBase&) = delete;
    ~PromiseBase()
    {
        if (isRoot)
            state->finish();
    }

    std::suspend_always initial_suspend() const noexcept { return {}; }
    FinalAwaiter final_suspend() const noexcept { return {}; }
    void unhandled_exception() noexcept { error = std::current_exception(); }
};

template <TaskPromise P>
void FinalAwaiter::await_suspend(std::coroutine_handle<P> h) noexcept
{
    PromiseBase& p = h.promise();
    if (!p.continuation)
        finishRoot(h, p.error);
    else if (p.runningInline)
        p.finishedInline = true;
    else
        p.continuation.resume();
}

template <class T>
struct Promise : PromiseBase {
    std::optional<T> value;

    Task<T> get_return_object() noexcept;
    void return_value(T v) { value.emplace(std::move(v)); }
    T take()
    {
        if (error)
            std::rethrow_exception(error);
        return std::move(*value);
    }
};

template <>
struct Promise<void> : PromiseBase {
    Task<void> get_return_object() noexcept;
    void return_void() const noexcept {}
    void take() const
    {
        if (error)
            std::rethrow_exception(error);
    }
};

} // namespace detail

// A lazily started coroutine. Await it at most once, from another Task.
template <class T>
class [[nodiscard]] Task {
public:
    using promise_type = detail::Promise<T>;

    Task(Task&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
    Task& operator=(Task&& other) noexcept
    {
        if (this != &other) {
            if (handle_)
                handle_.destroy();
            handle_ = std::exchange(other.handle_, {});
        }
        return *this;
    }
    ~Task()
    {
        if (handle_)
            handle_.destroy();
    }

    auto operator co_await() & noexcept { return Awaiter{handle_}; }
    auto operator co_await() && noexcept { return Awaiter{handle_}; }

private:
    friend promise_type;
    friend struct detail::TaskAccess;

    struct Awaiter {
        std::coroutine_handle<promise_type> child;

        bool await_ready() const noexcept { return false; }
        template <detail::TaskPromise P>
        bool await_suspend(std::coroutine_handle<P> parent) noexcept
        {
            promise_type& p = child.promise();
            p.state = parent.promise().state;
            p.continuation = parent;
            p.runningInline = true;
            child.resume();
            p.runningInline = false;
            return !p.finishedInline;
        }
        T await_resume() { return child.promise().take(); }
    };

    explicit Task(std::coroutine_handle<promise_type> h) noexcept : handle_(h) {}

    std::coroutine_handle<promise_type> handle_;
};

namespace detail {
template <class T>
Task<T> Promise<T>::get_return_object() noexcept
{
    return Task<T>(std::coroutine_handle<Promise<T>>::from_promise(*this));
}
inline Task<void> Promise<void>::get_return_object() noexcept
{
    return Task<void>(std::coroutine_handle<Promise<void>>::from_promise(*this));
}
} // namespace detail

// A shared reference to a spawned task; compares and hashes by identity. An empty handle
// refers to no task: it is neither cancelled nor done, and cancelling it does nothing.
class TaskHandle {
public:
    TaskHandle() = default;

    // Marks the task cancelled and runs its cancellation handlers on the calling thread, once.
    // Safe from any thread.
    void cancel() const;
    bool isCancelled() const noexcept;
    // True once the body has finished, however it ended.
    bool isDone() const noexcept;
    void throwIfCancelled() const;
    // Runs handler when the task is cancelled, at once if it already is.
    [[nodiscard]] CancelRegistration onCancel(std::function<void()> handler) const;

    explicit operator bool() const noexcept { return state_ != nullptr; }
    friend bool operator==(const TaskHandle&, const TaskHandle&) = default;
    friend auto operator<=>(const TaskHandle& a, const TaskHandle& b) noexcept
    {
        return std::compare_three_way{}(a.state_.get(), b.state_.get());
    }
    std::size_t hash() const noexcept { return std::hash<const void*>{}(state_.get()); }

private:
    friend struct detail::TaskAccess;
    explicit TaskHandle(std::shared_ptr<detail::TaskState> state) : state_(std::move(state)) {}

    std::shared_ptr<detail::TaskState> state_;
};

namespace detail {

struct TaskAccess {
    static TaskHandle handle(std::shared_ptr<TaskState> state) { return TaskHandle(std::move(state)); }
    static std::coroutine_handle<Promise<void>> release(Task<void>& task) noexcept
    {
        return std::exchange(task.handle_, {});
    }
};

template <class F>
Task<> callOwned(F body)
{
    // The callable lives in this frame, so a capturing lambda outlives its coroutine.
    Task<> task = body();
    co_await task;
}

struct CurrentTaskAwaiter {
    TaskHandle handle;

    bool await_ready() const noexcept { return false; }
    template <TaskPromise P>
    bool await_suspend(std::coroutine_handle<P> h) noexcept
    {
        handle = TaskAccess::handle(h.promise().state);
        return false;
    }
    TaskHandle await_resume() noexcept { return std::move(handle); }
};

enum class SleepMode { EndEarly, Throw, IgnoreCancel };

class SleepAwaiter {
public:
    SleepAwaiter(Millis delay, SleepMode mode) noexcept : delay_(delay), mode_(mode) {}
    SleepAwaiter(const SleepAwaiter&) = delete;
    SleepAwaiter& operator=(const SleepAwaiter&) = delete;

    bool await_ready() const noexcept { return false; }
    template <TaskPromise P>
    bool await_suspend(std::coroutine_handle<P> h)
    {
        return suspend(h, h.promise().state);
    }
    void await_resume();

private:
    bool suspend(std::coroutine_handle<> h, const std::shared_ptr<TaskState>& state);

    Millis delay_;
    SleepMode mode_;
    bool woken_ = false;
    CancelRegistration registration_;
};

} // namespace detail

// Starts body on a later turn of the scheduler, even if the handle is cancelled first.
// An error escaping the body other than CancellationError is logged.
TaskHandle spawn(Task<> body);

template <class F>
    requires std::same_as<std::invoke_result_t<F&>, Task<>>
TaskHandle spawn(F body)
{
    return spawn(detail::callOwned(std::move(body)));
}

// co_await currentTask() gives the running task's handle.
inline detail::CurrentTaskAwaiter currentTask() noexcept
{
    return {};
}

// Ends early when the task is cancelled and returns normally; the caller checks the flag.
inline detail::SleepAwaiter sleep(Millis delay) noexcept
{
    return {delay, detail::SleepMode::EndEarly};
}

// Throws CancellationError when the task is cancelled before or during the sleep.
inline detail::SleepAwaiter sleepOrThrow(Millis delay) noexcept
{
    return {delay, detail::SleepMode::Throw};
}

// Sleeps the whole delay whatever happens.
inline detail::SleepAwaiter sleepIgnoringCancel(Millis delay) noexcept
{
    return {delay, detail::SleepMode::IgnoreCancel};
}

} // namespace vantile::async

template <>
struct std::hash<vantile::async::TaskHandle> {
    std::size_t operator()(const vantile::async::TaskHandle& h) const noexcept { return h.hash(); }
};

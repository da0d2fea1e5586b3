#pragma once

#include <QObject>
#include <QPointer>

#include <memory>
#include <utility>

namespace vantile::async {

// Tells whether an owner still exists. Check it on the main thread, after every suspension:
//
//   spawn([guard = lifetime_.guard(), this]() -> Task<> {
//       co_await sleep(220ms);
//       if (!guard) co_return;     // the owner is gone: touch nothing
//       reload();
//   });
class WeakGuard {
public:
    WeakGuard() = default;  // never alive
    explicit WeakGuard(const QObject* owner) : object_(owner), isObject_(true) {}
    template <class T>
    explicit WeakGuard(const std::shared_ptr<T>& owner) : token_(owner)
    {
    }

    bool alive() const noexcept { return isObject_ ? !object_.isNull() : !token_.expired(); }
    explicit operator bool() const noexcept { return alive(); }

private:
    friend class Lifetime;

    std::weak_ptr<const void> token_;
    QPointer<const QObject> object_;
    bool isObject_ = false;
};

// A member that marks its owner gone when the owner is destroyed (or when end() is called).
class Lifetime {
public:
    Lifetime() : token_(std::make_shared<const char>('\0')) {}
    Lifetime(const Lifetime&) = delete;
    Lifetime& operator=(const Lifetime&) = delete;

    WeakGuard guard() const
    {
        WeakGuard g;
        g.token_ = token_;
        return g;
    }
    void end() noexcept { token_.reset(); }

private:
    std::shared_ptr<const char> token_;
};

// Wraps a callback so that it does nothing once the guarded owner is gone.
template <class F>
auto guarded(WeakGuard guard, F fn)
{
    return [guard = std::move(guard), fn = std::move(fn)](auto&&... args) mutable {
        if (guard)
            fn(std::forward<decltype(args)>(args)...);
    };
}

} // namespace vantile::async

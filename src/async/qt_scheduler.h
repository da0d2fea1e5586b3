#pragma once

#include "async/scheduler.h"

#include <cstdint>
#include <map>
#include <memory>
#include <utility>

class QObject;
class QTimer;

namespace vantile::async {

// Runs work through the Qt event loop of the thread that constructs it (the main thread).
// Timed work is kept here and destroyed with the scheduler, so nothing outlives it unnoticed.
class QtScheduler final : public Scheduler {
public:
    QtScheduler();
    ~QtScheduler() override;
    QtScheduler(const QtScheduler&) = delete;
    QtScheduler& operator=(const QtScheduler&) = delete;

    void post(std::function<void()> fn) override;
    void postAfter(Millis delay, std::function<void()> fn) override;
    Millis now() const override;
    WallTime wallNow() const override;

private:
    using Due = std::chrono::steady_clock::time_point;

    void addTimed(Due due, std::function<void()> fn);
    void fireDue();
    void arm();

    std::unique_ptr<QObject> context_;
    QTimer* timer_ = nullptr;
    std::map<std::pair<Due, std::uint64_t>, std::function<void()>> timed_;
    std::uint64_t sequence_ = 0;
};

} // namespace vantile::async

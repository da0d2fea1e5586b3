#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <vector>

namespace vantile::ddc {

// The clock the hardware layer waits and keeps its deadlines with. The product sleeps for
// real; tests install a virtual clock so that an exchange of many waits runs at once.
class HardwareClock {
public:
    virtual ~HardwareClock() = default;
    // Monotonic time that stands still while the machine sleeps.
    virtual std::chrono::nanoseconds now() = 0;
    virtual void sleep(std::chrono::nanoseconds duration) = 0;
};

// The installed clock, else the system's.
HardwareClock& clock();

class ScopedHardwareClock {
public:
    explicit ScopedHardwareClock(HardwareClock& clock);
    ~ScopedHardwareClock();
    ScopedHardwareClock(const ScopedHardwareClock&) = delete;
    ScopedHardwareClock& operator=(const ScopedHardwareClock&) = delete;

private:
    HardwareClock* previous_;
};

// Virtual time: a sleep moves the clock on at once (unless frozen, for tests that must not
// reach a deadline) and is recorded.
class VirtualHardwareClock final : public HardwareClock {
public:
    std::chrono::nanoseconds now() override { return std::chrono::nanoseconds(now_.load()); }
    void sleep(std::chrono::nanoseconds duration) override;

    void advance(std::chrono::nanoseconds duration) { now_ += duration.count(); }
    void freeze(bool frozen) { frozen_ = frozen; }
    std::int64_t nowMs() const { return now_.load() / 1000000; }
    std::vector<std::chrono::milliseconds> sleeps();
    void clearSleeps();

private:
    std::atomic<std::int64_t> now_{0};
    std::atomic<bool> frozen_{false};
    std::mutex mutex_;
    std::vector<std::chrono::milliseconds> sleeps_;
};

} // namespace vantile::ddc

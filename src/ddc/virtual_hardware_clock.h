#pragma once

#include "ddc/hardware_clock.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <vector>

namespace vantile::ddc {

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

#pragma once

#include <atomic>
#include <chrono>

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

} // namespace vantile::ddc

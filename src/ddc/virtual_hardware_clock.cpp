/*
 * Records each virtual sleep, truncated to milliseconds, under the mutex and moves the virtual
 * time on unless frozen; tests read and clear that record.
 */
#include "ddc/virtual_hardware_clock.h"

namespace vantile::ddc {

void VirtualHardwareClock::sleep(std::chrono::nanoseconds duration)
{
    {
        std::lock_guard guard(mutex_);
        sleeps_.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(duration));
    }
    if (!frozen_)
        now_ += duration.count();
}

std::vector<std::chrono::milliseconds> VirtualHardwareClock::sleeps()
{
    std::lock_guard guard(mutex_);
    return sleeps_;
}

void VirtualHardwareClock::clearSleeps()
{
    std::lock_guard guard(mutex_);
    sleeps_.clear();
}

} // namespace vantile::ddc

/*
 * Implements HardwareClock on the system's monotonic clock and nanosleep, for real DDC/CI timing.
 */
#include "ddc/system_hardware_clock.h"

#include <cerrno>
#include <ctime>

namespace vantile::ddc {

std::chrono::nanoseconds SystemHardwareClock::now()
{
    // CLOCK_MONOTONIC does not count time spent suspended.
    timespec ts {};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
}

void SystemHardwareClock::sleep(std::chrono::nanoseconds duration)
{
    // A zero or negative duration returns at once instead of reaching nanosleep.
    if (duration <= std::chrono::nanoseconds::zero())
        return;
    auto seconds = std::chrono::duration_cast<std::chrono::seconds>(duration);
    timespec left {static_cast<time_t>(seconds.count()), static_cast<long>((duration - seconds).count())};
    // nanosleep writes the unslept remainder into left, so after an interruption only the rest is
    // slept.
    while (::nanosleep(&left, &left) != 0 && errno == EINTR) { }
}

} // namespace vantile::ddc

#include "ddc/hardware_clock.h"

#include <cerrno>
#include <ctime>

namespace vantile::ddc {
namespace {

class SystemClock final : public HardwareClock {
public:
    std::chrono::nanoseconds now() override
    {
        // CLOCK_MONOTONIC does not count time spent suspended.
        timespec ts {};
        ::clock_gettime(CLOCK_MONOTONIC, &ts);
        return std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
    }

    void sleep(std::chrono::nanoseconds duration) override
    {
        if (duration <= std::chrono::nanoseconds::zero())
            return;
        auto seconds = std::chrono::duration_cast<std::chrono::seconds>(duration);
        timespec left {static_cast<time_t>(seconds.count()), static_cast<long>((duration - seconds).count())};
        while (::nanosleep(&left, &left) != 0 && errno == EINTR) { }
    }
};

std::atomic<HardwareClock*> installed {nullptr};

} // namespace

HardwareClock& clock()
{
    if (HardwareClock* c = installed.load(std::memory_order_acquire))
        return *c;
    static SystemClock system;
    return system;
}

ScopedHardwareClock::ScopedHardwareClock(HardwareClock& clock)
    : previous_(installed.exchange(&clock, std::memory_order_acq_rel))
{
}

ScopedHardwareClock::~ScopedHardwareClock()
{
    installed.store(previous_, std::memory_order_release);
}

} // namespace vantile::ddc

/*
 * Lets tests replace the hardware clock. clock() returns the installed clock, or else a
 * function-local system clock. Each ScopedHardwareClock installs its clock and puts back the
 * previous one when it is destroyed, so scopes must end in reverse order.
 */
#include "ddc/hardware_clock.h"

#include "ddc/system_hardware_clock.h"

namespace vantile::ddc {
namespace {

std::atomic<HardwareClock*> installed {nullptr};

} // namespace

HardwareClock& clock()
{
    if (HardwareClock* c = installed.load(std::memory_order_acquire))
        return *c;
    static SystemHardwareClock system;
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

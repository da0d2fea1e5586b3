#pragma once

#include "ddc/hardware_clock.h"

#include <chrono>

namespace vantile::ddc {

// The system's monotonic clock; a sleep sleeps for real.
class SystemHardwareClock final : public HardwareClock {
public:
    std::chrono::nanoseconds now() override;
    void sleep(std::chrono::nanoseconds duration) override;
};

} // namespace vantile::ddc

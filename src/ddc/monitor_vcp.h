#pragma once

#include "ddc/abort_callback.h"
#include "ddc/monitor_bus.h"

#include <cstdint>
#include <optional>

namespace vantile {

// Reads luminance (0x10), contrast (0x12) or audio volume (0x62) as a fraction of its maximum.
bool OVReadMonitorVCP(DisplayID display, std::uint8_t vcp, const OVAbortCallback& wanted, double& value) noexcept;
// Writes one of those three controls and reads it back; `confirmed` holds the value read back.
bool OVWriteMonitorVCP(DisplayID display, std::uint8_t vcp, double value, const OVAbortCallback& wanted,
                       double& confirmed) noexcept;
// Asks the monitor to switch from `expected` (the input last seen) to `requested`.
bool OVRequestMonitorInput(DisplayID display, std::uint16_t expected, std::uint16_t requested,
                           const OVAbortCallback& wanted) noexcept;
// The capability string without its terminating NUL, and the current input.
std::optional<platform::Bytes> OVCopyInputCapabilities(DisplayID display, const OVAbortCallback& wanted,
                                                       std::uint16_t& currentInput) noexcept;

namespace ddc {

struct Level {
    std::uint16_t current = 0;
    std::uint16_t maximum = 0;
    bool extendedVolume = false; // volume read by the MCCS 2.2 rules: 255 is mute, written for 0
};

// Get VCP Feature with one retry for a reply that is not well-formed.
bool queryFeature(OVMonitorBus& bus, std::uint8_t vcp, const OVAbortCallback& wanted, std::uint16_t& current,
                  std::uint16_t& maximum);
bool sendFeature(OVMonitorBus& bus, std::uint8_t vcp, std::uint16_t value);
std::optional<Level> getMonitorLevel(OVMonitorBus& bus, std::uint8_t vcp, const OVAbortCallback& wanted);

} // namespace ddc

} // namespace vantile

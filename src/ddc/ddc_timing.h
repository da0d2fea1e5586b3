#pragma once

#include <array>
#include <chrono>

// Every wait and retry of the monitor exchanges and the backlight confirmation, in one place.
// A list of waits holds one wait per try, so its size is the number of tries.
namespace vantile::ddc::timing {

using std::chrono::milliseconds;

// Get VCP Feature: from sending the request to reading its reply, first try then retry.
inline constexpr std::array<milliseconds, 2> kFeatureReplyWaits = {milliseconds(60), milliseconds(110)};

// Set VCP Feature: from the write to the read that confirms it.
inline constexpr milliseconds kSetToConfirmingRead{65};

// Capabilities request: from sending the request to reading its reply, first try then retry.
inline constexpr std::array<milliseconds, 2> kCapabilityReplyWaits = {milliseconds(65), milliseconds(120)};

// The whole capability read, from its start, on the clock that stops while the machine sleeps.
inline constexpr milliseconds kCapabilityReadDeadline{8000};

// Backlight write: reads that may confirm it, and the wait before each after the first.
inline constexpr int kBacklightConfirmingReads = 3;
inline constexpr milliseconds kBacklightConfirmInterval{45};

} // namespace vantile::ddc::timing

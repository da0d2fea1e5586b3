#pragma once

#include "ddc/abort_callback.h"
#include "platform/display_services.h"

namespace vantile {

// The backlight of a built-in or Apple display, 0...1.
bool OVReadAppleBacklight(platform::DisplayID display, double& value) noexcept;
// Sets the backlight and confirms it by reading it back; `confirmed` holds the last value read.
bool OVWriteAppleBacklight(platform::DisplayID display, double value, const OVAbortCallback& wanted,
                           double& confirmed) noexcept;

namespace ddc {
// The backlight service when its private names can be had, looked up once per platform.
platform::BacklightService* loadAppleLightControls();
} // namespace ddc

} // namespace vantile

#pragma once

#include "platform/hdr_switch.h"

#include <cstdint>
#include <functional>

namespace vantile {

// The three private functions of the native HDR switch, looked up by name once per process
// (again only when a test installs another platform).
struct NativeHDR {
    std::function<std::int32_t(platform::DisplayID)> supports;  // 1 = supported
    std::function<std::int32_t(platform::DisplayID)> isEnabled; // 1 on, 0 off, else no answer
    std::function<std::int32_t(platform::DisplayID, bool)> setEnabled; // 0 = accepted

    // None when the platform lacks any of the library or the three names.
    static const NativeHDR* system();
};

} // namespace vantile

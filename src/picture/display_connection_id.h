#pragma once

#include "platform/display_services.h"

#include <cstdint>
#include <optional>
#include <string>

namespace vantile {

using platform::DisplayID;

// The physical display behind an identifier: another monitor on the same identifier gives
// another value.
struct DisplayConnectionID {
    DisplayID display = 0;
    std::uint32_t vendor = 0;
    std::uint32_t product = 0;
    std::uint32_t serial = 0;
    std::optional<std::string> uuid;
    bool operator==(const DisplayConnectionID&) const = default;

    // None while the display is offline.
    static std::optional<DisplayConnectionID> of(DisplayID display);
};

} // namespace vantile

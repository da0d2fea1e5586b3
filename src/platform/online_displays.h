#pragma once

#include "platform/display_services.h"

#include <cstdint>
#include <vector>

namespace vantile::platform {

// DisplayServices::onlineDisplays from the displays online now: a list with a capacity takes as
// many as fit and `count` their number; else `count` is the number online.
inline std::int32_t listOnlineDisplays(const std::vector<DisplayID>& online, std::uint32_t capacity, DisplayID* ids,
                                       std::uint32_t* count)
{
    std::uint32_t n = 0;
    for (DisplayID id : online) {
        if (ids && capacity > 0) {
            if (n == capacity)
                break;
            ids[n] = id;
        }
        ++n;
    }
    if (count)
        *count = n;
    return kSuccess;
}

} // namespace vantile::platform

#pragma once

#include "platform/display_services.h"

#include <cstdint>

namespace vantile::NativeHiDPIModes {

// One entry of the window server's private mode table.
struct Entry {
    std::int32_t number = 0;
    std::uint32_t flags = 0;
    int width = 0;
    int height = 0;
    int scale = 1;
    double hz = 0;

    bool operator==(const Entry&) const = default;
    // Whether this entry describes the given public mode.
    bool agrees(const platform::DisplayMode& quartz) const;
    // A 2x entry that is valid, shown, and flagged as usable by either bit of 0x200002.
    bool isSupplemental() const;
};

} // namespace vantile::NativeHiDPIModes

#pragma once

#include "display/model.h"

#include <QByteArray>

#include <cstdint>
#include <optional>

namespace vantile {

// What the views show of a display that is read from the system when they draw, rather than
// taken from the listed display value. Read-only: nothing here changes a display.
class DisplayFacts {
public:
    std::uint32_t vendorNumber(DisplayID id) const;
    std::uint32_t modelNumber(DisplayID id) const;
    // Millimetres; {0, 0} when the display reports none.
    platform::Size physicalSize(DisplayID id) const;
    // The frame in the global display space, now.
    Rect bounds(DisplayID id) const;
    // Degrees.
    double rotation(DisplayID id) const;
    // The display's EDID when it has one that passes the structural check.
    std::optional<QByteArray> edid(const OvraDisplay& display) const;
};

} // namespace vantile

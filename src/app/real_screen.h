#pragma once

#include "platform/shell_services.h"

#include <cstddef>
#include <optional>
#include <vector>

namespace vantile::realscreen {

// The frame moved, and shrunk where it is larger, so that it lies inside the area.
platform::Rect keepInside(platform::Rect frame, const platform::Rect& area);

// The screen whose frame holds the point; none when no screen does.
std::optional<std::size_t> screenAt(const std::vector<platform::RealScreen>& screens, platform::Point point);

// The screen that shows the largest part of the frame; none when no screen shows any of it.
std::optional<std::size_t> screenShowing(const std::vector<platform::RealScreen>& screens, const platform::Rect& frame);

} // namespace vantile::realscreen

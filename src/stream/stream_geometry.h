#pragma once

#include "platform/desktop_screens.h"
#include "stream/stream_framing.h"

#include <cstddef>
#include <optional>
#include <vector>

namespace vantile {

// The size scaled down (never up) to fit the bound, keeping its shape; each side rounded to a
// whole number and at least 1. A side below 1 does not limit the scale.
StreamSize fitted(StreamSize size, StreamSize bound);

// What the picture-in-picture window allows while the person resizes it: a fixed shape
// (none: any shape, in steps of one point) and a smallest content size.
struct AspectConstraint {
    std::optional<StreamSize> ratio;
    StreamSize minimum;
    bool operator==(const AspectConstraint&) const = default;
};

// The content size of the right shape closest to a size the person left the window at: the
// same area, at least the minimum. A constraint without a shape keeps the size.
StreamSize settledContentSize(StreamSize content, const AspectConstraint& constraint);

// A content size of the aspect's shape with the area of the current content, fitted to the
// bound.
StreamSize reshapedContentSize(StreamSize content, StreamSize aspect, StreamSize bound);

// The top-left corner of a new picture-in-picture window of that width: 20 points in from the
// right edge and 20 below the top of the visible frame, but never left of it.
Point pictureInPictureOrigin(const Rect& visibleFrame, double windowWidth);

// The first screen, in the window system's order, whose frame holds the point; a point on
// the shared edge of two screens belongs to the one that starts there.
std::optional<std::size_t> screenAt(const std::vector<platform::DesktopScreen>& screens, Point point);

// The screen a window is on: the one that holds most of its frame.
std::optional<std::size_t> screenOfFrame(const std::vector<platform::DesktopScreen>& screens, const Rect& frame);

// The frame moved so that it lies inside the visible frame where it fits; its top edge is
// kept visible first.
Rect constrainedToScreen(const Rect& frame, const Rect& visibleFrame);

} // namespace vantile

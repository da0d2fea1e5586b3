#pragma once

#include "platform/geometry.h"

#include <cstdint>
#include <vector>

namespace vantile::platform {

// Where a view wants a frame shown: the window (the platform's own id for it), the parts of
// it to draw, in its pixels, and the affine map from its pixels to the frame's
// (x' = m11 x + m21 y + dx, y' = m12 x + m22 y + dy, at pixel centres), sampled bilinearly.
struct FrameShowRequest {
    std::uint64_t window = 0;
    std::vector<Rect> parts;
    double m11 = 1, m12 = 0, m21 = 0, m22 = 1, dx = 0, dy = 0;
};

// A frame the display server can put on screen by itself, from memory it already holds, so
// that the frame's pixels never pass through this process. Main thread only.
class FrameShowing {
public:
    virtual ~FrameShowing() = default;
    // Draws the frame into those parts of the window, black where it does not reach; false
    // when it cannot (the capture has ended, say), and the view draws the pixels itself.
    virtual bool show(const FrameShowRequest& request) = 0;
};

} // namespace vantile::platform

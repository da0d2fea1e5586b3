/*
 * Size and position arithmetic for stream windows on a y-down desktop. It scales sizes to bounds
 * and reshapes a content size to a ratio while keeping its area. It also picks the screen under a
 * point or holding most of a frame, and moves a frame back onto a screen.
 */
#include "stream/stream_geometry.h"

#include <algorithm>
#include <cmath>

namespace vantile {

StreamSize fitted(StreamSize size, StreamSize bound)
{
    const double across = size.width >= 1 ? bound.width / size.width : bound.width;
    const double down = size.height >= 1 ? bound.height / size.height : bound.height;
    // Including 1.0 stops enlargement; example: 3840×2160 in 1920×1920 gives 0.5 across and 0.889
    // down, so 1920×1080.
    const double scale = std::min({across, down, 1.0});
    // std::round rounds halves away from zero.
    return {std::max(1.0, std::round(size.width * scale)), std::max(1.0, std::round(size.height * scale))};
}

StreamSize settledContentSize(StreamSize content, const AspectConstraint& constraint)
{
    if (!constraint.ratio || !(constraint.ratio->width > 0) || !(constraint.ratio->height > 0))
        return content;
    const double ratio = constraint.ratio->width / constraint.ratio->height;
    const double area = std::max(content.width * content.height, 1.0);
    // Solves width·height = area with width = ratio·height; example: 400×300 at 16:9 gives area
    // 120000, height about 259.8, width about 461.9, so 462×260.
    double height = std::sqrt(area / ratio);
    double width = ratio * height;
    // Grown to the minimum on whichever side falls short, keeping the shape.
    const double grow = std::max({1.0, constraint.minimum.width / width, constraint.minimum.height / height});
    width *= grow;
    height *= grow;
    return {std::round(width), std::round(height)};
}

StreamSize reshapedContentSize(StreamSize content, StreamSize aspect, StreamSize bound)
{
    const double area = std::max(content.width * content.height, 1.0);
    const double ratio = aspect.width / aspect.height;
    const double height = std::sqrt(area / ratio);
    return fitted({ratio * height, height}, bound);
}

Point pictureInPictureOrigin(const Rect& visibleFrame, double windowWidth)
{
    // Written for a y-up screen as "top edge − 20"; with y down that is 20 below minY.
    return {std::max(visibleFrame.minX(), visibleFrame.maxX() - windowWidth - 20), visibleFrame.minY() + 20};
}

std::optional<std::size_t> screenAt(const std::vector<platform::DesktopScreen>& screens, Point point)
{
    for (std::size_t i = 0; i < screens.size(); ++i) {
        const Rect& f = screens[i].frame;
        // Half-open bounds: the right and bottom edges belong to the next screen.
        if (f.minX() <= point.x && point.x < f.maxX() && f.minY() <= point.y && point.y < f.maxY())
            return i;
    }
    return std::nullopt;
}

std::optional<std::size_t> screenOfFrame(const std::vector<platform::DesktopScreen>& screens, const Rect& frame)
{
    std::optional<std::size_t> best;
    double bestArea = 0;
    for (std::size_t i = 0; i < screens.size(); ++i) {
        const Rect& f = screens[i].frame;
        // Overlap extent on each axis; zero or negative means the frames do not meet.
        const double w = std::min(f.maxX(), frame.maxX()) - std::max(f.minX(), frame.minX());
        const double h = std::min(f.maxY(), frame.maxY()) - std::max(f.minY(), frame.minY());
        // Strictly greater keeps the earlier screen on a tie; with no overlap anywhere the result
        // is none.
        if (w > 0 && h > 0 && w * h > bestArea) {
            bestArea = w * h;
            best = i;
        }
    }
    return best;
}

Rect constrainedToScreen(const Rect& frame, const Rect& visibleFrame)
{
    Rect r = frame;
    // Right is checked before left and bottom before top, so a frame larger than the visible frame
    // ends up aligned to its left and top edges.
    if (r.maxX() > visibleFrame.maxX())
        r.x = visibleFrame.maxX() - r.width;
    if (r.minX() < visibleFrame.minX())
        r.x = visibleFrame.minX();
    if (r.maxY() > visibleFrame.maxY())
        r.y = visibleFrame.maxY() - r.height;
    if (r.minY() < visibleFrame.minY())
        r.y = visibleFrame.minY();
    return r;
}

} // namespace vantile

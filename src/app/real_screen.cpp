/*
 * Geometry helpers over a list of real screens: fitting a frame into an area, and picking a screen
 * by a point or by overlap. The returned indices refer to the given vector.
 */
#include "app/real_screen.h"

#include <algorithm>

namespace vantile::realscreen {

platform::Rect keepInside(platform::Rect frame, const platform::Rect& area)
{
    if (area.isEmpty())
        return frame;
    // Shrinking first keeps the clamp's lower bound at or below its upper one. For example, with
    // an area spanning x 0 to 100, a frame at x 90 and width 30 moves to x 70.
    frame.width = std::min(frame.width, area.width);
    frame.height = std::min(frame.height, area.height);
    frame.x = std::clamp(frame.x, area.minX(), area.maxX() - frame.width);
    frame.y = std::clamp(frame.y, area.minY(), area.maxY() - frame.height);
    return frame;
}

std::optional<std::size_t> screenAt(const std::vector<platform::RealScreen>& screens, platform::Point point)
{
    for (std::size_t i = 0; i < screens.size(); ++i) {
        const platform::Rect& f = screens[i].frame;
        // Edges are half-open, and when frames overlap the first matching screen wins.
        if (f.minX() <= point.x && point.x < f.maxX() && f.minY() <= point.y && point.y < f.maxY())
            return i;
    }
    return std::nullopt;
}

std::optional<std::size_t> screenShowing(const std::vector<platform::RealScreen>& screens, const platform::Rect& frame)
{
    std::optional<std::size_t> best;
    double largest = 0;
    for (std::size_t i = 0; i < screens.size(); ++i) {
        // Overlap is measured against the available area, not the whole frame. Only a strictly
        // larger overlap replaces the best, so ties keep the earlier screen.
        const platform::Rect& a = screens[i].available;
        const double w = std::min(frame.maxX(), a.maxX()) - std::max(frame.minX(), a.minX());
        const double h = std::min(frame.maxY(), a.maxY()) - std::max(frame.minY(), a.minY());
        if (w > 0 && h > 0 && w * h > largest) {
            largest = w * h;
            best = i;
        }
    }
    return best;
}

} // namespace vantile::realscreen

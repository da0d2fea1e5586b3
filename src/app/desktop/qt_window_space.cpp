/*
 * Converts a screen given in the window system's pixels into Qt's device-independent coordinates.
 * toQtSpace collects each Qt screen's geometry and device pixel ratio. toScaledSpace picks the
 * scaled screen that holds the frame's centre, or else the one the frame overlaps most. It then
 * divides the frame's offsets and sizes by that screen's ratio.
 */
#include "app/desktop/qt_window_space.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <cmath>

namespace vantile {

using platform::Rect;

namespace {

// The scaled screen's own area in the window system's pixels.
Rect nativeArea(const ScaledScreen& s)
{
    return {s.geometry.x, s.geometry.y, std::round(s.geometry.width * s.ratio), std::round(s.geometry.height * s.ratio)};
}

Rect scaledRect(const Rect& r, const ScaledScreen& s)
{
    // For a screen at x 1920 with ratio 2, a native x of 2920 becomes 1920 + 1000/2 = 2420, and a
    // width of 2560 becomes 1280.
    return {s.geometry.x + (r.x - s.geometry.x) / s.ratio, s.geometry.y + (r.y - s.geometry.y) / s.ratio, r.width / s.ratio,
            r.height / s.ratio};
}

} // namespace

platform::DesktopScreen toScaledSpace(const platform::DesktopScreen& screen, const std::vector<ScaledScreen>& scaled)
{
    const Rect& f = screen.frame;
    const double cx = f.x + f.width / 2;
    const double cy = f.y + f.height / 2;
    const ScaledScreen* chosen = nullptr;
    double largest = 0;
    for (const ScaledScreen& s : scaled) {
        // A zero, negative or NaN ratio is skipped, since dividing by it gives no usable
        // rectangle.
        if (!(s.ratio > 0))
            continue;
        const Rect n = nativeArea(s);
        if (n.minX() <= cx && cx < n.maxX() && n.minY() <= cy && cy < n.maxY()) {
            chosen = &s;
            break;
        }
        const double w = std::min(f.maxX(), n.maxX()) - std::max(f.minX(), n.minX());
        const double h = std::min(f.maxY(), n.maxY()) - std::max(f.minY(), n.minY());
        if (w > 0 && h > 0 && w * h > largest) {
            largest = w * h;
            chosen = &s;
        }
    }
    // A frame on none of the known screens is returned unchanged.
    if (!chosen)
        return screen;
    platform::DesktopScreen out = screen;
    out.frame = scaledRect(screen.frame, *chosen);
    out.visibleFrame = scaledRect(screen.visibleFrame, *chosen);
    out.backingScale = screen.backingScale * chosen->ratio;
    return out;
}

platform::DesktopScreen toQtSpace(const platform::DesktopScreen& screen)
{
    std::vector<ScaledScreen> scaled;
    for (QScreen* s : QGuiApplication::screens()) {
        const QRect g = s->geometry();
        scaled.push_back({Rect{double(g.x()), double(g.y()), double(g.width()), double(g.height())}, s->devicePixelRatio()});
    }
    return toScaledSpace(screen, scaled);
}

} // namespace vantile

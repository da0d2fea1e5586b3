#include "app/menu_placement.h"

#include <algorithm>
#include <cmath>

// The rules were written for a space whose y grows upwards; here y grows downwards, so a
// "top" is a minimum y, a "bottom" a maximum y, and min/max of heights swap.
namespace vantile::menuplacement {

std::optional<std::size_t> menuBarScreen(const std::vector<DesktopScreen>& screens, double statusBarThickness, Point point)
{
    for (std::size_t i = 0; i < screens.size(); ++i) {
        const Rect& frame = screens[i].frame;
        const double top = frame.minY();
        const double bottom = std::max(top + statusBarThickness, screens[i].visibleFrame.minY());
        if (frame.minX() <= point.x && point.x < frame.maxX() && top - 1 <= point.y && point.y <= bottom + 1)
            return i;
    }
    return std::nullopt;
}

std::optional<std::size_t> panelScreen(const std::vector<DesktopScreen>& screens, std::optional<std::size_t> mainScreen,
                                       std::optional<std::int64_t> menuScreenNumber, std::optional<Rect> button)
{
    for (std::size_t i = 0; i < screens.size(); ++i)
        if (screens[i].number == menuScreenNumber)
            return i;
    if (button) {
        // The screen a window is on is the one that holds most of it.
        std::optional<std::size_t> best;
        double bestArea = 0;
        for (std::size_t i = 0; i < screens.size(); ++i) {
            const Rect& f = screens[i].frame;
            const double w = std::min(f.maxX(), button->maxX()) - std::max(f.minX(), button->minX());
            const double h = std::min(f.maxY(), button->maxY()) - std::max(f.minY(), button->minY());
            if (w > 0 && h > 0 && w * h > bestArea) {
                bestArea = w * h;
                best = i;
            }
        }
        if (best)
            return best;
    }
    if (mainScreen && *mainScreen < screens.size())
        return mainScreen;
    if (!screens.empty())
        return 0;
    return std::nullopt;
}

std::optional<TrayEdge> trayEdge(const DesktopScreen& screen, const Rect& button)
{
    const Rect& f = screen.frame;
    const Rect& vf = screen.visibleFrame;
    const double cx = button.minX() + button.width / 2;
    const double cy = button.minY() + button.height / 2;
    if (f.minX() <= cx && cx <= f.maxX() && std::abs(button.maxY() - vf.minY()) < kAnchorReach)
        return TrayEdge::top;
    if (!(f.minX() <= cx && cx <= f.maxX() && f.minY() <= cy && cy <= f.maxY()))
        return std::nullopt;
    // A bar that keeps a strip free of windows says which edge it is on.
    if (cy >= vf.maxY())
        return TrayEdge::bottom;
    if (cx < vf.minX())
        return TrayEdge::left;
    if (cx >= vf.maxX())
        return TrayEdge::right;
    if (std::abs(button.minY() - vf.maxY()) < kAnchorReach)
        return TrayEdge::bottom;
    if (std::abs(button.maxX() - vf.minX()) < kAnchorReach)
        return TrayEdge::left;
    if (std::abs(button.minX() - vf.maxX()) < kAnchorReach)
        return TrayEdge::right;
    return std::nullopt;
}

Rect panelFrame(const DesktopScreen& screen, std::optional<Rect> button, std::optional<double> anchorX, double desiredHeight)
{
    const Rect& vf = screen.visibleFrame;
    const std::optional<TrayEdge> edge = button ? trayEdge(screen, *button) : std::nullopt;
    const double wanted = std::max(desiredHeight, kMinimumHeight);
    // The room between a start and the far side of the visible frame, never under 100.
    auto heightFor = [&](double room) { return std::min(std::max(room, kMinimumHeight), wanted); };
    auto centredX = [&](double x0) {
        return std::max(vf.minX() + kSideMargin, std::min(x0 - kPanelWidth / 2, vf.maxX() - kPanelWidth - kSideMargin));
    };

    if (edge == TrayEdge::bottom) {
        const double bottom = std::min(button->minY(), vf.maxY()) - kGapToBar;
        const double height = heightFor(bottom - vf.minY() - kGapToFarSide);
        return Rect{centredX(button->minX() + button->width / 2), bottom - height, kPanelWidth, height};
    }
    if (edge == TrayEdge::left || edge == TrayEdge::right) {
        // Level with the button, moved up as far as it must to keep the bottom gap.
        const double height = heightFor(vf.height - kGapToBar - kGapToFarSide);
        const double top = std::max(vf.minY() + kGapToBar, std::min(button->minY(), vf.maxY() - kGapToFarSide - height));
        const double x = edge == TrayEdge::left ? std::max(button->maxX(), vf.minX()) + kGapToBar
                                                : std::min(button->minX(), vf.maxX()) - kGapToBar - kPanelWidth;
        return Rect{x, top, kPanelWidth, height};
    }

    const bool anchored = edge == TrayEdge::top;
    const double top = std::max(anchored ? button->maxY() : vf.minY(), vf.minY()) + kGapToBar;
    const double height = heightFor(vf.maxY() - top - kGapToFarSide);
    double x0;
    if (anchored)
        x0 = button->minX() + button->width / 2;
    else if (anchorX)
        x0 = *anchorX;
    else
        x0 = vf.maxX();
    return Rect{centredX(x0), top, kPanelWidth, height};
}

} // namespace vantile::menuplacement

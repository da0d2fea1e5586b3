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

Rect panelFrame(const DesktopScreen& screen, std::optional<Rect> button, std::optional<double> anchorX, double desiredHeight)
{
    const Rect& vf = screen.visibleFrame;
    bool anchored = false;
    if (button) {
        const double centre = button->minX() + button->width / 2;
        anchored = screen.frame.minX() <= centre && centre <= screen.frame.maxX()
            && std::abs(button->maxY() - vf.minY()) < kAnchorReach;
    }
    const double top = std::max(anchored ? button->maxY() : vf.minY(), vf.minY()) + kGapBelowTop;
    const double height = std::min(std::max(vf.maxY() - top - kGapAboveBottom, kMinimumHeight),
                                   std::max(desiredHeight, kMinimumHeight));
    double x0;
    if (anchored)
        x0 = button->minX() + button->width / 2;
    else if (anchorX)
        x0 = *anchorX;
    else
        x0 = vf.maxX();
    const double x = std::max(vf.minX() + kSideMargin, std::min(x0 - kPanelWidth / 2, vf.maxX() - kPanelWidth - kSideMargin));
    return Rect{x, top, kPanelWidth, height};
}

} // namespace vantile::menuplacement

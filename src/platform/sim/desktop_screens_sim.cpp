/*
 * Builds the desktop's screen list from the world's current view, entering the world as
 * "desktopScreens". The list puts the main display first, which is what mainScreen relies on.
 * statusBarThickness reads the bar thickness under the world's lock.
 */
#include "platform/sim/desktop_screens_sim.h"

#include "platform/sim/sim_platform.h"

#include <algorithm>

namespace vantile::platform::sim {

std::vector<DesktopScreen> SimDesktopScreens::screens()
{
    const SimCall call(world_, "desktopScreens");
    if (call.broken())
        return {};
    const View& view = world_.view();
    const DisplayID main = shownMainDisplay(view);
    const WorldModel& base = world_.base();
    const double bar = base.menuBarThickness;

    std::vector<DesktopScreen> list;
    for (const View::Shown& s : view.displays) {
        const SimDisplay& d = s.display;
        if (!onlineDisplay(view, d.id) || !d.active)
            continue;
        // A display mirroring an online source is folded into that source; one whose source is
        // offline still gets its own screen.
        if (d.mirrorSource != 0 && onlineDisplay(view, d.mirrorSource))
            continue;
        DesktopScreen screen;
        screen.number = d.id;
        screen.frame = shownBounds(view, s);
        screen.visibleFrame = screen.frame;
        // Pixels per point of the current mode; 1 without one.
        if (s.current && s.current->width > 0)
            screen.backingScale = double(s.current->pixelWidth) / double(s.current->width);
        screen.localizedName = d.screenName.value_or("");
        // The bar's thickness comes off the top, clamped to the frame: a 1080-high frame under a
        // 25-point bar leaves y 25 and height 1055.
        if (!base.menuBarAutoHide) {
            const double taken = std::min(bar, screen.frame.height);
            screen.visibleFrame.y += taken;
            screen.visibleFrame.height -= taken;
        }
        if (d.id == main)
            list.insert(list.begin(), screen);
        else
            list.push_back(screen);
    }
    return list;
}

std::optional<std::size_t> SimDesktopScreens::mainScreen()
{
    // Index 0 because screens() inserts the main display at the front; without it listed, index 0
    // is just the first screen.
    if (screens().empty())
        return std::nullopt;
    return 0;
}

double SimDesktopScreens::statusBarThickness()
{
    auto guard = world_.lock();
    return world_.base().menuBarThickness;
}

} // namespace vantile::platform::sim

/*
 * Builds the window-placement screen list from one RandR snapshot: each online output that mirrors
 * no other output becomes a screen, its frame converted to window space, and add is told whether
 * it is the main display.
 */
#include "platform/x11/x11_desktop_screens.h"

#include "platform/window_space.h"
#include "platform/x11/randr_connection.h"

namespace vantile::platform::x11 {

std::vector<DesktopScreen> X11DesktopScreens::screens()
{
    std::vector<DesktopScreen> list;
    auto snap = connection_.snapshot();
    // Without a snapshot the list is empty.
    if (!snap)
        return list;
    const DisplayID main = snap->mainDisplay();
    for (DisplayID id : snap->onlineIds()) {
        if (snap->mirrorSource(id))
            continue;
        DesktopScreen screen;
        screen.number = id;
        screen.frame = screen.visibleFrame = snap->bounds(id);
        screen.localizedName = snap->screenName(*snap->output(id));
        // RandR counts the server's pixels; windows are placed where the toolkit scales them.
        add(list, inWindowSpace(screen), id == main);
    }
    return list;
}

} // namespace vantile::platform::x11

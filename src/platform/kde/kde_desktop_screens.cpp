/*
 * Lists one snapshot's online outputs as desktop screens, with both the frame and the visible
 * frame set to the output's global bounds, and tells add whether each one is the main display.
 */
#include "platform/kde/kde_desktop_screens.h"

#include "platform/kde/output_connection.h"

namespace vantile::platform::kde {

std::vector<DesktopScreen> KdeDesktopScreens::screens()
{
    std::vector<DesktopScreen> list;
    auto snap = connection_.snapshot();
    // Without a snapshot there are no screens at all.
    if (!snap)
        return list;
    const DisplayID main = snap->mainDisplay();
    for (DisplayID id : snap->onlineIds()) {
        const OutputDevice& d = *snap->device(id);
        DesktopScreen screen;
        screen.number = id;
        screen.frame = screen.visibleFrame = snap->globalBounds(id);
        screen.backingScale = d.scale;
        screen.localizedName = snap->screenName(d);
        add(list, screen, id == main);
    }
    return list;
}

} // namespace vantile::platform::kde

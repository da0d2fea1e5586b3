/*
 * Lists desktop screens from one read of the service's state. Each online monitor that mirrors no
 * other becomes one screen, numbered by its display ID, with its layout bounds as both frame and
 * visible frame.
 */
#include "platform/gnome/gnome_desktop_screens.h"

#include "platform/gnome/display_config_bus.h"

#include <optional>

namespace vantile::platform::gnome {

std::vector<DesktopScreen> GnomeDesktopScreens::screens()
{
    std::vector<DesktopScreen> list;
    const std::optional<MutterState> state = bus_.state();
    // With no state the list is empty, not an error.
    if (!state)
        return list;
    const DisplayID main = state->mainDisplay();
    for (DisplayID id : state->onlineIds()) {
        // A mirroring monitor shares its source's area, so only the source makes a screen.
        if (state->mirrorSource(id))
            continue;
        const MutterMonitor& m = *state->monitor(id);
        DesktopScreen screen;
        screen.number = id;
        screen.frame = screen.visibleFrame = state->bounds(id);
        screen.backingScale = state->logicalOf(m.connector)->scale;
        screen.localizedName = m.displayName.empty() ? m.connector : m.displayName;
        add(list, screen, id == main);
    }
    return list;
}

} // namespace vantile::platform::gnome

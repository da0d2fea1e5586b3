/*
 * Lists the monitors the compositor currently shows and maps a colour device UUID to a display
 * name, both from one fresh state read from the bus. Monitors with an empty display name are left
 * out of both answers.
 */
#include "platform/gnome/gnome_screen_directory.h"

#include "platform/gnome/display_config_bus.h"

#include <optional>

namespace vantile::platform::gnome {

std::vector<ScreenInfo> GnomeScreenDirectory::screens()
{
    std::vector<ScreenInfo> list;
    const std::optional<MutterState> state = bus_.state();
    // No state from the bus gives an empty list rather than an error.
    if (!state)
        return list;
    for (DisplayID id : state->onlineIds())
        if (const MutterMonitor* m = state->monitor(id); !m->displayName.empty())
            list.push_back({double(id), m->displayName, m->connector});
    return list;
}

Value GnomeScreenDirectory::colorDeviceDescription(const std::string& uuid)
{
    const std::optional<MutterState> state = bus_.state();
    // Every monitor of the state is searched, online or not; the first match wins. No match, or no
    // state, yields an empty Value.
    if (state)
        for (const MutterMonitor& m : state->monitors)
            if (state->uuid(m) == uuid && !m.displayName.empty())
                return m.displayName;
    return std::monostate{};
}

} // namespace vantile::platform::gnome

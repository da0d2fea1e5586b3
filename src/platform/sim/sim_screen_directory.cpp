/*
 * Lists screens and colour profile names for the simulated world. An explicit screens list in the
 * base model takes precedence. Otherwise one entry is built for each shown display that is online,
 * active, not mirroring and named.
 */
#include "platform/sim/sim_platform.h"

namespace vantile::platform::sim {

std::vector<ScreenInfo> SimScreenDirectory::screens()
{
    const SimCall call(world_, "screens");
    if (call.broken())
        return {};
    // Explicit screens are returned unchanged, whatever the view shows.
    if (const auto& explicitScreens = world_.base().screens)
        return *explicitScreens;
    // One screen per independent active display, as the window system shows them.
    std::vector<ScreenInfo> list;
    const View& view = world_.view();
    for (const View::Shown& s : view.displays)
        if (onlineDisplay(view, s.display.id) && s.display.active && !liveMirrorSource(view, s) && s.display.screenName)
            list.push_back({double(s.display.id), s.display.screenName.value_or(""), {}});
    return list;
}

Value SimScreenDirectory::colorDeviceDescription(const std::string& uuid)
{
    const SimCall call(world_, "colorDeviceDescription");
    if (call.broken())
        return std::monostate{};
    for (const View::Shown& s : world_.view().displays)
        if (s.display.uuid && *s.display.uuid == uuid)
            return s.display.profileName;
    return std::monostate{};
}

} // namespace vantile::platform::sim

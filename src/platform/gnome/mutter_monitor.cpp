/*
 * Linear lookups over a monitor's modes: by id and for the one marked current. The first match
 * wins, and none yields null.
 */
#include "platform/gnome/mutter_state.h"

namespace vantile::platform::gnome {

const MutterMode* MutterMonitor::mode(const std::string& modeId) const
{
    for (const MutterMode& m : modes)
        if (m.id == modeId)
            return &m;
    return nullptr;
}

const MutterMode* MutterMonitor::currentMode() const
{
    for (const MutterMode& m : modes)
        if (m.current)
            return &m;
    return nullptr;
}

} // namespace vantile::platform::gnome

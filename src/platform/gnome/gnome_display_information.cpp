/*
 * Answers an info dictionary only for a monitor the current state shows online, filled with the
 * EDID read from its DRM connector.
 */
#include "platform/gnome/gnome_display_information.h"

#include "platform/gnome/display_config_bus.h"
#include "platform/gnome/monitor_identity.h"

namespace vantile::platform::gnome {

std::optional<InfoDictionary> GnomeDisplayInformation::createInfoDictionary(DisplayID display)
{
    const std::optional<MutterState> state = bus_.state();
    const MutterMonitor* m = state ? state->online(display) : nullptr;
    if (!m)
        return std::nullopt;
    InfoDictionary info;
    // An empty read leaves the key out; the dictionary is still returned, perhaps empty.
    if (Bytes edid = readEdid(drm_, m->connector); !edid.empty())
        info[kEDIDKey] = std::move(edid);
    return info;
}

} // namespace vantile::platform::gnome

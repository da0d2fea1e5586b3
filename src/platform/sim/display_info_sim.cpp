/*
 * Answers a display's information dictionary from the world: nothing when the call does not
 * proceed or the display is offline, the display's own dictionary when it has one, else one built
 * from its framebuffer.
 */
#include "platform/sim/display_info_sim.h"

#include "platform/sim/sim_platform.h"

namespace vantile::platform::sim {

std::optional<InfoDictionary> SimDisplayInformation::createInfoDictionary(DisplayID display)
{
    const SimCall call(world_, "displayInfo", display);
    if (!call.proceeds())
        return std::nullopt;
    const View::Shown* s = onlineDisplay(world_.view(), display);
    if (!s)
        return std::nullopt;
    if (s->display.info)
        return *s->display.info;
    // The one EDID a world keeps for a monitor: the framebuffer's, else what its bus answers.
    InfoDictionary info;
    // Only the first framebuffer driving the display counts: its own EDID wins, else the first bus
    // monitor with a non-empty EDID; with neither, the dictionary stays empty.
    for (const SimFramebuffer& fb : world_.base().framebuffers) {
        if (fb.display != display)
            continue;
        if (!isMissing(fb.edid)) {
            info[kEDIDKey] = fb.edid;
            break;
        }
        for (const SimBus& bus : fb.buses)
            if (bus.monitor && !bus.monitor->edid.empty()) {
                info[kEDIDKey] = bus.monitor->edid;
                break;
            }
        break;
    }
    return info;
}

} // namespace vantile::platform::sim

/*
 * Looks up and restores the guardian's virtual-screen monitors by name atom; restore removes each
 * held monitor that was not there before and still exists.
 */
#include "platform/x11/x11_held_monitors.h"

#include "platform/x11/x11_virtual_screens.h"

namespace vantile::platform::x11 {

std::optional<bool> X11HeldMonitors::look(std::uint32_t atom)
{
    // Without the virtual-screens atom nothing is reported.
    if (!connection_.virtualScreensAtom())
        return std::nullopt;
    return monitorExists(connection_, atom);
}

void X11HeldMonitors::restore(const Table& held)
{
    for (const auto& [atom, entry] : held)
        if (!entry.before && monitorExists(connection_, atom))
            removeVirtualScreen(connection_, atom);
}

} // namespace vantile::platform::x11

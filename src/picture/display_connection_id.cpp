/*
 * Snapshots a display's vendor, model, serial number and UUID, so that a different monitor
 * appearing later under the same identifier compares unequal.
 */
#include "picture/display_connection_id.h"

namespace vantile {

std::optional<DisplayConnectionID> DisplayConnectionID::of(DisplayID display)
{
    platform::DisplayServices& displays = platform::current().displays();
    if (!displays.isOnline(display))
        return std::nullopt;
    return DisplayConnectionID{display, displays.vendorNumber(display), displays.modelNumber(display),
                               displays.serialNumber(display), displays.uuid(display)};
}

} // namespace vantile

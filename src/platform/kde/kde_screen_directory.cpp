/*
 * Answers screen queries from a fresh snapshot of the compositor's output devices: the online
 * screens, and a screen's name by UUID. A lost connection gives an empty list or no value.
 */
#include "platform/kde/kde_screen_directory.h"

#include "platform/kde/output_connection.h"

namespace vantile::platform::kde {

std::vector<ScreenInfo> KdeScreenDirectory::screens()
{
    std::vector<ScreenInfo> list;
    auto snap = connection_.snapshot();
    if (!snap)
        return list;
    for (DisplayID id : snap->onlineIds())
        list.push_back({double(id), snap->screenName(*snap->device(id)), snap->device(id)->name});
    return list;
}

Value KdeScreenDirectory::colorDeviceDescription(const std::string& uuid)
{
    auto snap = connection_.snapshot();
    if (!snap)
        return std::monostate{};
    for (const OutputDevice& d : snap->devices)
        if (snap->uuid(d) == uuid)
            return snap->screenName(d);
    return std::monostate{};
}

} // namespace vantile::platform::kde

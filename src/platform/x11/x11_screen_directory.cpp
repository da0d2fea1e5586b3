/*
 * Answers screen queries from the connection's current RandR snapshot, taken afresh on each call;
 * with no snapshot, screens() gives an empty list and colorDeviceDescription() an empty value.
 */
#include "platform/x11/x11_screen_directory.h"

#include "platform/x11/randr_connection.h"

namespace vantile::platform::x11 {

std::vector<ScreenInfo> X11ScreenDirectory::screens()
{
    std::vector<ScreenInfo> list;
    auto snap = connection_.snapshot();
    if (!snap)
        return list;
    for (DisplayID id : snap->onlineIds())
        list.push_back({double(id), snap->screenName(*snap->output(id)), snap->output(id)->name});
    return list;
}

Value X11ScreenDirectory::colorDeviceDescription(const std::string& uuid)
{
    auto snap = connection_.snapshot();
    if (!snap)
        return std::monostate{};
    // Searches every output the snapshot knows, online or not; the first with the uuid wins.
    for (const RandrOutput& o : snap->outputs)
        if (snap->uuid(o) == uuid)
            return snap->screenName(o);
    return std::monostate{};
}

} // namespace vantile::platform::x11

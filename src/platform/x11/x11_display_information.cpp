/*
 * Gives an online output's info dictionary from a fresh snapshot; it carries only the EDID, under
 * kEDIDKey, and an unknown or offline display gets none.
 */
#include "platform/x11/x11_display_information.h"

#include "platform/x11/randr_connection.h"

namespace vantile::platform::x11 {

std::optional<InfoDictionary> X11DisplayInformation::createInfoDictionary(DisplayID display)
{
    auto snap = connection_.snapshot();
    const RandrOutput* o = snap ? snap->online(display) : nullptr;
    if (!o)
        return std::nullopt;
    InfoDictionary info;
    if (!o->edid.empty())
        info[kEDIDKey] = o->edid;
    return info;
}

} // namespace vantile::platform::x11

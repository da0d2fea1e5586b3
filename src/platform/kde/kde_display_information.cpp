/*
 * Gives an online display an info dictionary that holds its EDID under kEDIDKey when the output
 * reports one; an offline display, or no snapshot, gives none.
 */
#include "platform/kde/kde_display_information.h"

#include "platform/kde/output_connection.h"

namespace vantile::platform::kde {

std::optional<InfoDictionary> KdeDisplayInformation::createInfoDictionary(DisplayID display)
{
    auto snap = connection_.snapshot();
    const OutputDevice* d = snap ? snap->online(display) : nullptr;
    if (!d)
        return std::nullopt;
    InfoDictionary info;
    if (!d->edid.empty())
        info[kEDIDKey] = d->edid;
    return info;
}

} // namespace vantile::platform::kde

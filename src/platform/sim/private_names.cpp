#include "platform/sim/private_names.h"

namespace vantile::platform::sim {

const std::set<std::string>& providedNames()
{
    static const std::set<std::string> names = {
        "/System/Library/PrivateFrameworks/SkyLight.framework/SkyLight",
        "CGSGetNumberOfDisplayModes",
        "CGSGetDisplayModeDescriptionOfLength",
        "CGSGetCurrentDisplayMode",
        "CGSConfigureDisplayMode",
        "/System/Library/PrivateFrameworks/DisplayServices.framework/DisplayServices",
        "DisplayServicesGetBrightness",
        "DisplayServicesSetBrightness",
    };
    return names;
}

} // namespace vantile::platform::sim

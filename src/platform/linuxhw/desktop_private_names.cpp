/*
 * Answers which private libraries and names the platform stands in for: the backlight's only when
 * the built-in panel has a backlight device, the others always.
 */
#include "platform/linuxhw/desktop_private_names.h"

#include "platform/backlight_service.h"
#include "platform/display_enabling.h"
#include "platform/display_information.h"
#include "platform/panel_rotation.h"

namespace vantile::platform::linuxhw {

bool DesktopPrivateNames::openLibrary(const std::string& path)
{
    // present() rescans sysfs on each call, so a device that appears later is seen.
    if (path == BacklightService::kLibrary)
        return backlight_.present();
    return path == DisplayInformation::kLibrary || path == DisplayEnabling::kLibrary || path == PanelRotation::kLibrary;
}

bool DesktopPrivateNames::lookup(const std::string& name)
{
    if (name == BacklightService::kGetName || name == BacklightService::kSetName)
        return backlight_.present();
    return name == DisplayInformation::kFunctionName || name == DisplayEnabling::kFunctionName
        || name == PanelRotation::kClassName;
}

} // namespace vantile::platform::linuxhw

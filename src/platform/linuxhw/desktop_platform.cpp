/*
 * Builds the shared Linux services: the backlight from the given sysfs, the private names that
 * query it, and DDC/CI buses read from that sysfs and /dev.
 */
#include "platform/linuxhw/desktop_platform.h"

#include "platform/linuxhw/i2c_framebuffers.h"

namespace vantile::platform::linuxhw {

DesktopPlatform::DesktopPlatform(PanelBacklight::BuiltInTest builtIn, const std::string& sysfs)
    : backlight_(std::move(builtIn), sysfs)
    , privateNames_(backlight_)
    , framebufferI2C_(std::make_unique<LinuxFramebufferI2C>(LinuxFramebufferI2C::Roots {sysfs, "/dev"},
                                                            std::make_shared<SystemI2CDeviceCalls>()))
{
}

} // namespace vantile::platform::linuxhw

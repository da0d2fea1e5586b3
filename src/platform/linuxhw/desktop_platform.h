#pragma once

#include "platform/absent_services.h"
#include "platform/display_services.h"
#include "platform/linuxhw/backlight_panel.h"
#include "platform/linuxhw/desktop_private_names.h"

#include <memory>
#include <string>

namespace vantile::platform::linuxhw {

// What every real Linux desktop platform has alike: the built-in panel's backlight and the
// monitors' DDC/CI channels from sysfs and /dev, the private names they stand in for, and no
// HiDPI mode table, sleep notices, HDR switch or virtual displays. A platform adds its
// display server's services.
class DesktopPlatform : public Platform {
public:
    WindowServerModes& windowServer() final { return windowServer_; }
    PrivateNames& privateNames() final { return privateNames_; }
    FramebufferI2C& framebufferI2C() final { return *framebufferI2C_; }
    // Replaces the DDC/CI buses (tests put emulated monitors behind a fake sysfs and /dev).
    void setFramebufferI2C(std::unique_ptr<FramebufferI2C> i2c) { framebufferI2C_ = std::move(i2c); }
    BacklightService& backlight() final { return backlight_; }
    SystemEvents& systemEvents() final { return systemEvents_; }
    HDRSwitch& hdrSwitch() final { return hdrSwitch_; }
    // Absent unless the display server makes them.
    VirtualDisplayClasses& virtualDisplays() override { return virtualDisplays_; }

protected:
    // `builtIn` tells the display server's built-in panel; `sysfs` is where the backlight
    // devices and the DRM connectors' DDC/CI buses are read.
    DesktopPlatform(PanelBacklight::BuiltInTest builtIn, const std::string& sysfs);

private:
    absent::NoModeTable windowServer_;
    PanelBacklight backlight_; // before the private names that ask it
    DesktopPrivateNames privateNames_;
    std::unique_ptr<FramebufferI2C> framebufferI2C_;
    absent::NoSystemEvents systemEvents_;
    absent::NoHDR hdrSwitch_;
    absent::NoVirtualDisplays virtualDisplays_;
};

} // namespace vantile::platform::linuxhw

#pragma once

#include "platform/display_services.h"
#include "platform/linuxhw/backlight_panel.h"

#include <string>

namespace vantile::platform::linuxhw {

// The private entry points a real desktop platform stands in for: the display information (the
// EDID), switching displays off and on, the panel class that turns a display, and the backlight
// where the built-in panel has one.
class DesktopPrivateNames final : public PrivateNames {
public:
    explicit DesktopPrivateNames(const PanelBacklight& backlight) : backlight_(backlight) { }
    bool openLibrary(const std::string& path) override;
    bool lookup(const std::string& name) override;

private:
    const PanelBacklight& backlight_;
};

} // namespace vantile::platform::linuxhw

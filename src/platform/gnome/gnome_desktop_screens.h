#pragma once

#include "platform/linuxhw/desktop_screen_list.h"

#include <vector>

namespace vantile::platform::gnome {

class DisplayConfigBus;

// Windows are placed in the layout's space; the primary logical monitor comes first.
class GnomeDesktopScreens final : public linuxhw::DesktopScreenList {
public:
    explicit GnomeDesktopScreens(DisplayConfigBus& bus) : bus_(bus) { }
    std::vector<DesktopScreen> screens() override;

private:
    DisplayConfigBus& bus_;
};

} // namespace vantile::platform::gnome

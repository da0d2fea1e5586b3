#pragma once

#include "platform/linuxhw/desktop_screen_list.h"

#include <vector>

namespace vantile::platform::x11 {

class RandrConnection;

// The screens windows are placed on: the independent outputs, the main one first. X11 has no
// menu bar of its own that would take a strip of every screen.
class X11DesktopScreens final : public linuxhw::DesktopScreenList {
public:
    explicit X11DesktopScreens(RandrConnection& c) : connection_(c) { }
    std::vector<DesktopScreen> screens() override;

private:
    RandrConnection& connection_;
};

} // namespace vantile::platform::x11

#pragma once

#include "platform/geometry.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vantile::platform {

// One screen of the desktop as windows are placed on it: its whole frame and the part that the
// menu bar (and any dock) leaves free, both in the global display space (y down), the pixels
// per point of its backing store and the name the window system gives it.
struct DesktopScreen {
    std::optional<std::int64_t> number; // the display number, when the screen carries one
    Rect frame;
    Rect visibleFrame;
    double backingScale = 1;
    std::string localizedName{};
    bool operator==(const DesktopScreen&) const = default;
};

// The screens that windows are placed on, in the window system's order.
class DesktopScreens {
public:
    virtual ~DesktopScreens() = default;
    virtual std::vector<DesktopScreen> screens() = 0;
    // Index into screens() of the main screen, if there is one.
    virtual std::optional<std::size_t> mainScreen() = 0;
    // Height of the status bar (menu-bar strip) at the top of every screen.
    virtual double statusBarThickness() = 0;
};

} // namespace vantile::platform

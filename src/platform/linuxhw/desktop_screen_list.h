#pragma once

#include "platform/desktop_screens.h"

#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

namespace vantile::platform::linuxhw {

// The screens windows are placed on in a real Linux desktop: the main one first, and no menu bar
// of the system's own that would take a strip of every screen.
class DesktopScreenList : public DesktopScreens {
public:
    std::optional<std::size_t> mainScreen() final
    {
        return screens().empty() ? std::nullopt : std::optional<std::size_t>(0);
    }
    double statusBarThickness() final { return 0; }

protected:
    static void add(std::vector<DesktopScreen>& list, DesktopScreen screen, bool main)
    {
        if (main)
            list.insert(list.begin(), std::move(screen));
        else
            list.push_back(std::move(screen));
    }
};

} // namespace vantile::platform::linuxhw

/*
 * Desktop screens of a machine without a display: an empty screen list, no main screen and a
 * status bar of zero thickness.
 */
#pragma once

#include "platform/desktop_screens.h"

#include <cstddef>
#include <optional>
#include <vector>

namespace vantile::platform::nodisplay {

class NoDesktopScreens final : public DesktopScreens {
public:
    std::vector<DesktopScreen> screens() override { return {}; }
    std::optional<std::size_t> mainScreen() override { return std::nullopt; }
    double statusBarThickness() override { return 0; }
};

} // namespace vantile::platform::nodisplay

/*
 * Lists no screens and gives an empty value (std::monostate) for any color device description,
 * whatever name is asked for.
 */
#pragma once

#include "platform/display_services.h"

#include <string>
#include <vector>

namespace vantile::platform::nodisplay {

class NoScreens final : public ScreenDirectory {
public:
    std::vector<ScreenInfo> screens() override { return {}; }
    Value colorDeviceDescription(const std::string&) override { return std::monostate{}; }
};

} // namespace vantile::platform::nodisplay

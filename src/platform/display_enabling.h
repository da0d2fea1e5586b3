#pragma once

#include "platform/display_services.h"

#include <cstdint>

namespace vantile::platform {

// Switching a display off and on in software, through a private function used inside an open
// display configuration; its library and name are looked up through `PrivateNames` first.
class DisplayEnabling {
public:
    static constexpr const char* kLibrary = "/System/Library/Frameworks/CoreGraphics.framework/CoreGraphics";
    static constexpr const char* kFunctionName = "CGSConfigureDisplayEnabled";

    virtual ~DisplayEnabling() = default;
    // enabled is 1 (on) or 0 (off); 0 is success.
    virtual std::int32_t configureEnabled(ConfigRef config, DisplayID display, std::int32_t enabled) = 0;
};

} // namespace vantile::platform

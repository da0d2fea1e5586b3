#pragma once

#include <cstdint>

namespace vantile::platform {

using DisplayID = std::uint32_t;

// The backlight of built-in and vendor displays, reached through a private library whose
// library and function names are looked up through `PrivateNames` first.
class BacklightService {
public:
    static constexpr const char* kLibrary = "/System/Library/PrivateFrameworks/DisplayServices.framework/DisplayServices";
    static constexpr const char* kGetName = "DisplayServicesGetBrightness";
    static constexpr const char* kSetName = "DisplayServicesSetBrightness";

    virtual ~BacklightService() = default;
    // Both answer 0 on success. The level is not checked: it may be NaN or outside 0...1.
    virtual std::int32_t brightness(DisplayID display, float* level) = 0;
    virtual std::int32_t setBrightness(DisplayID display, float level) = 0;
    // The steps of the device above 0 (a firmware backlight's 7 or 15, say); 0 where the level
    // is continuous or the count unknown.
    virtual std::uint32_t levels(DisplayID) { return 0; }
};

} // namespace vantile::platform

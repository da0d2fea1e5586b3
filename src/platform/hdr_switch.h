#pragma once

#include <cstdint>

namespace vantile::platform {

using DisplayID = std::uint32_t;

// A display's native HDR mode, reached through three private functions whose library and
// names are looked up through `PrivateNames` first.
class HDRSwitch {
public:
    static constexpr const char* kLibrary = "/System/Library/PrivateFrameworks/SkyLight.framework/SkyLight";
    static constexpr const char* kSupportsName = "SLSDisplaySupportsHDRMode";
    static constexpr const char* kIsEnabledName = "SLSDisplayIsHDRModeEnabled";
    static constexpr const char* kSetEnabledName = "SLSDisplaySetHDRModeEnabled";

    virtual ~HDRSwitch() = default;
    // 1 when the display's current mode has a native HDR switch.
    virtual std::int32_t supportsHDR(DisplayID display) = 0;
    // 1 on, 0 off; any other value is no answer.
    virtual std::int32_t isHDREnabled(DisplayID display) = 0;
    // Answers 0 when the switch is accepted; the new state shows some time later.
    virtual std::int32_t setHDREnabled(DisplayID display, bool enabled) = 0;
};

} // namespace vantile::platform

#pragma once

#include "platform/value.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace vantile::platform {

using DisplayID = std::uint32_t;
using InfoDictionary = std::map<std::string, Value>;

// The system's information dictionary of a display, reached through a private function whose
// library and name are looked up through `PrivateNames` first.
class DisplayInformation {
public:
    static constexpr const char* kLibrary = "/System/Library/Frameworks/CoreDisplay.framework/CoreDisplay";
    static constexpr const char* kFunctionName = "CoreDisplay_DisplayCreateInfoDictionary";
    // Keys the product reads; their values are data normally, but any type may turn up.
    static constexpr const char* kOriginalEDIDKey = "IODisplayEDIDOriginal";
    static constexpr const char* kEDIDKey = "IODisplayEDID";

    virtual ~DisplayInformation() = default;
    // A new dictionary for the display, or none.
    virtual std::optional<InfoDictionary> createInfoDictionary(DisplayID display) = 0;
};

} // namespace vantile::platform

#pragma once

#include "platform/sim/world.h"
#include "platform/virtual_display_classes.h"

#include <cstdint>
#include <optional>
#include <string>

// How every call of the simulated virtual-display classes enters the world (shared by the
// classes and their objects).
namespace vantile::platform::sim::virtualsim {

inline constexpr const char* kDescriptor = VirtualDisplayClasses::kDescriptorClass;
inline constexpr const char* kSettings = VirtualDisplayClasses::kSettingsClass;
inline constexpr const char* kMode = VirtualDisplayClasses::kModeClass;
inline constexpr const char* kDisplay = VirtualDisplayClasses::kDisplayClass;

inline std::string qualified(const char* className, const char* selector)
{
    return std::string(className) + "." + selector;
}

// False when an injected 0 makes the call answer nothing; any other injected code raises.
inline bool answers(World& world, const std::string& call)
{
    if (const std::optional<std::int32_t> code = SimCall(world, call).injected()) {
        if (*code == 0)
            return false;
        throw VirtualDisplayRaised(call + " raised");
    }
    return true;
}

} // namespace vantile::platform::sim::virtualsim

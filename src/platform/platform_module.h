#pragma once

#include "platform/display_services.h"

#include <string>

namespace vantile::platform {

// The entry point `entry` of the module `file` beside the program (its own executable), loaded on
// first use and kept; none, with the sentence that says why, when it cannot be had. `what` names
// the module in that sentence ("X11 platform").
void* moduleEntry(const char* file, const char* what, const char* entry, std::string* why);

// The two entry points of a real desktop's platform module, looked up by name when the program
// chooses that desktop or runs as its guardian.
//
// Opens the desktop's platform for the environment of this process; none, with the sentence
// that says why, when it cannot be had.
using PlatformModuleOpen = Platform* (*)(std::string* why);
inline constexpr char kPlatformModuleOpen[] = "vantile_open_platform";
// Runs the desktop's guardian when the arguments ask for it (its exit status in `status`);
// false when they do not.
using PlatformModuleGuardian = bool (*)(int argc, char** argv, int* status);
inline constexpr char kPlatformModuleGuardian[] = "vantile_run_guardian";

} // namespace vantile::platform

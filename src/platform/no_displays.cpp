/*
 * Answers every display query as if no display existed: identifiers come back as 0, flags as
 * false, numbers, rectangles and sizes as zero or empty, and lookups report nothing found.
 */
#include "platform/no_displays.h"

namespace vantile::platform::nodisplay {

DisplayID NoDisplays::mainDisplay() { return 0; }

std::int32_t NoDisplays::onlineDisplays(std::uint32_t, DisplayID*, std::uint32_t* count)
{
    // The id list and its capacity are ignored. Only the count is written, and only when a pointer
    // to it is given, so callers see zero displays while the call still succeeds.
    if (count)
        *count = 0;
    return kSuccess;
}

bool NoDisplays::isOnline(DisplayID) { return false; }
bool NoDisplays::isActive(DisplayID) { return false; }
bool NoDisplays::isBuiltin(DisplayID) { return false; }
bool NoDisplays::isMain(DisplayID) { return false; }
std::uint32_t NoDisplays::vendorNumber(DisplayID) { return 0; }
std::uint32_t NoDisplays::modelNumber(DisplayID) { return 0; }
std::uint32_t NoDisplays::serialNumber(DisplayID) { return 0; }
DisplayID NoDisplays::mirrorSource(DisplayID) { return 0; }
bool NoDisplays::isInMirrorSet(DisplayID) { return false; }
Rect NoDisplays::bounds(DisplayID) { return {}; }
double NoDisplays::rotation(DisplayID) { return 0; }
Size NoDisplays::screenSize(DisplayID) { return {}; }
std::optional<std::string> NoDisplays::uuid(DisplayID) { return std::nullopt; }
DisplayID NoDisplays::displayForUuid(const std::string&) { return 0; }
ModeRef NoDisplays::currentMode(DisplayID) { return nullptr; }
// nullopt rather than an empty list, so the mode list is reported as unavailable, not as empty.
std::optional<std::vector<ModeRef>> NoDisplays::allModes(DisplayID, bool) { return std::nullopt; }

} // namespace vantile::platform::nodisplay

/*
 * Declares NoDisplays, the DisplayServices implementation for a session where no display is
 * online. Its methods take no state and answer every display id alike, so one instance serves any
 * caller.
 */
#pragma once

#include "platform/display_services.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vantile::platform::nodisplay {

// Final and holds no members; every override is defined out of line with a fixed answer.
class NoDisplays final : public DisplayServices {
public:
    DisplayID mainDisplay() override;
    // The capacity and id list stay unnamed because only the count is ever written.
    std::int32_t onlineDisplays(std::uint32_t, DisplayID*, std::uint32_t* count) override;
    bool isOnline(DisplayID) override;
    bool isActive(DisplayID) override;
    bool isBuiltin(DisplayID) override;
    bool isMain(DisplayID) override;
    std::uint32_t vendorNumber(DisplayID) override;
    std::uint32_t modelNumber(DisplayID) override;
    std::uint32_t serialNumber(DisplayID) override;
    DisplayID mirrorSource(DisplayID) override;
    bool isInMirrorSet(DisplayID) override;
    Rect bounds(DisplayID) override;
    double rotation(DisplayID) override;
    Size screenSize(DisplayID) override;
    std::optional<std::string> uuid(DisplayID) override;
    DisplayID displayForUuid(const std::string&) override;
    ModeRef currentMode(DisplayID) override;
    std::optional<std::vector<ModeRef>> allModes(DisplayID, bool) override;
};

} // namespace vantile::platform::nodisplay

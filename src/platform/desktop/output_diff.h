#pragma once

#include "platform/display_services.h"

#include <cstdint>
#include <map>
#include <optional>

namespace vantile::platform::desktop {

// What one display shows, as far as a reconfiguration notice tells changes apart: the neutral
// look every desktop's snapshot gives of its outputs.
struct OutputLook {
    bool online = false;  // connected
    bool enabled = false; // shown (not switched off)
    bool active = false;  // part of the desktop (not only a mirror's copy)
    bool main = false;
    Rect bounds;          // in the display services' space
    double rotation = 0;
    DisplayID mirror = 0;
    std::optional<std::int64_t> mode; // the desktop's own key of the mode and scale shown
};
using OutputLooks = std::map<DisplayID, OutputLook>;

// The notice flags for one display's change; 0 when nothing it shows changed.
std::uint32_t noticeFlags(const OutputLook* before, const OutputLook* after);

// The notices from one look of a desktop to the next, flags by display: the one diff every
// desktop answers with.
std::map<DisplayID, std::uint32_t> outputChanges(const OutputLooks& before, const OutputLooks& after);

} // namespace vantile::platform::desktop

#pragma once

#include "platform/panel_rotation.h"

#include <memory>

namespace vantile {

using DisplayID = platform::DisplayID;

// The hardware layer's wrappers of the private display-panel class. Plain C++; they never
// throw: whatever the class raises is answered as no (or nothing).

// A panel object for an online display, made by the class and bound to that display; nothing
// when the class (or one of the four selectors its instances need) is unavailable.
std::unique_ptr<platform::RotationPanel> OVPanel(DisplayID display) noexcept;
bool OVCanRotateDisplay(DisplayID display) noexcept;
// Asks for 0, 90, 180 or 270 degrees and returns without waiting for the turn.
bool OVRequestRotation(DisplayID display, int degrees) noexcept;

} // namespace vantile

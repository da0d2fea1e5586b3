#pragma once

#include "platform/desktop_screens.h"

#include <functional>

namespace vantile::platform {

// Where a toolkit scales its windows (Qt with a scale factor), the coordinates windows are placed
// in are not the window system's pixels. The shell that owns the toolkit installs, once, the one
// conversion of a screen from the window system's pixels into those coordinates (its backing
// scale then counts pixels per coordinate); without one the two are the same. Main thread only.
using WindowSpace = std::function<DesktopScreen(const DesktopScreen&)>;
void setWindowSpace(WindowSpace conversion);
DesktopScreen inWindowSpace(const DesktopScreen& screen);

} // namespace vantile::platform

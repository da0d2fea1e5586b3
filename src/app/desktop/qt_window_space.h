#pragma once

#include "platform/desktop_screens.h"

#include <vector>

namespace vantile {

// A screen as Qt places windows on it: its geometry in Qt's coordinates and its device pixel
// ratio (the scale factor Qt applies to it).
struct ScaledScreen {
    platform::Rect geometry;
    double ratio = 1;
};

// A screen given in the window system's pixels, in Qt's scaled coordinates. Qt keeps each
// screen's top left where the window system has it and divides the distances from there by the
// screen's ratio; the scaled screen that holds the frame's centre (else the one that shows most
// of it) decides. A screen Qt does not show is left as it is.
platform::DesktopScreen toScaledSpace(const platform::DesktopScreen& screen, const std::vector<ScaledScreen>& scaled);

// The same over the application's screens: the platform's window space on a Qt desktop.
platform::DesktopScreen toQtSpace(const platform::DesktopScreen& screen);

} // namespace vantile

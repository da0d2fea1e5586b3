#pragma once

#include "platform/desktop_screens.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace vantile::menuplacement {

using platform::DesktopScreen;
using platform::Point;
using platform::Rect;

constexpr double kPanelWidth = 284;
constexpr double kMinimumHeight = 100;
constexpr double kGapBelowTop = 3;
constexpr double kGapAboveBottom = 6;
constexpr double kSideMargin = 4;
constexpr double kAnchorReach = 96; // farther from the visible top, the button is not in a menu bar

// The screen whose menu-bar strip holds the point: the strip runs from the top of the frame
// down to the status bar's thickness or the visible top, whichever is lower, with a point of
// slack above and below.
std::optional<std::size_t> menuBarScreen(const std::vector<DesktopScreen>& screens, double statusBarThickness, Point point);

// The screen to open the panel on: the one with the recorded number (two absent numbers are
// equal), else the one showing the status button, else the main one, else the first.
std::optional<std::size_t> panelScreen(const std::vector<DesktopScreen>& screens, std::optional<std::size_t> mainScreen,
                                       std::optional<std::int64_t> menuScreenNumber, std::optional<Rect> button);

// The panel's frame on that screen: under the status button when the button sits in this
// screen's menu bar, else under the visible top at the recorded x (or the right edge).
Rect panelFrame(const DesktopScreen& screen, std::optional<Rect> button, std::optional<double> anchorX, double desiredHeight);

} // namespace vantile::menuplacement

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
constexpr double kGapToBar = 3;     // between the bar that holds the button (or the visible top) and the panel
constexpr double kGapToFarSide = 6; // between the panel and the far side of the visible frame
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

// The edge of the screen whose bar holds the status button, when one does: the top when the
// button's bottom lies within reach of the visible top, else the edge of a strip the bar keeps
// free of windows, else the bottom, left or right edge within reach of the visible frame.
enum class TrayEdge { top, bottom, left, right };
std::optional<TrayEdge> trayEdge(const DesktopScreen& screen, const Rect& button);

// The panel's frame on that screen: beside the status button on the side away from its bar
// when a bar of this screen holds it (under a top bar, above a bottom one, right of a left
// one), with the same gaps to the visible frame; else under the visible top at the recorded x
// (or the right edge).
Rect panelFrame(const DesktopScreen& screen, std::optional<Rect> button, std::optional<double> anchorX, double desiredHeight);

} // namespace vantile::menuplacement

/*
 * Tests for the placement functions of the menu panel. menuBarScreen finds which screen's menu-bar
 * strip holds a point. panelScreen picks the screen to open on, trying in turn the recorded screen
 * number, then the status button's screen, then the main screen, then the first. trayEdge finds
 * the bar edge the button sits on. panelFrame turns a screen, a button, an optional click x and a
 * desired height into the panel's frame. Every case is a table row, and its expected numbers can
 * be traced by hand.
 */
#include "app/menu_placement.h"

#include <gtest/gtest.h>

namespace vantile {
namespace {

using namespace menuplacement;

// A laptop screen with the menu bar and, to its right, a larger screen.
const DesktopScreen kLaptop{1, {0, 0, 1512, 982}, {0, 24, 1512, 958}};
// The second screen starts at x 1512, where the laptop's frame ends, so its menu-bar strip covers
// x 1512 up to 3432.
const DesktopScreen kStudio{2, {1512, 0, 1920, 1080}, {1512, 24, 1920, 1056}};
// Index 0 is the laptop and index 1 the larger screen; menuBarScreen and panelScreen return these
// indexes.
const std::vector<DesktopScreen> kScreens{kLaptop, kStudio};

// The strip is the bar height (24) or down to the visible top, whichever reaches lower, with one
// point of slack above and below it. So y -1 and 25 count, and -1.5 and 25.5 don't. The left edge
// of a frame belongs to the screen but the right edge doesn't, so x 3432 is outside both.
TEST(MenuBarScreen, TheStripWithAPointOfSlack)
{
    // Its visible frame starts at 0, yet the 24-point strip still counts: y 25 falls in it with
    // the slack.
    const DesktopScreen hidden{1, {0, 0, 1512, 982}, {0, 0, 1512, 982}};  // auto-hidden menu bar
    // Its visible top is 37, lower than the 24 passed in, so the strip reaches 37 and, with the
    // slack, 38.
    const DesktopScreen notch{1, {0, 0, 1512, 982}, {0, 37, 1512, 945}}; // taller menu bar
    const struct {
        const char* what;
        std::vector<DesktopScreen> screens;
        Point point;
        std::optional<std::size_t> expected;
    } cases[] = {
        {"in the strip", kScreens, {100, 10}, 0},
        {"a point above the top", kScreens, {100, -1}, 0},
        {"further above", kScreens, {100, -1.5}, std::nullopt},
        {"a point below the strip", kScreens, {100, 25}, 0},
        {"further below", kScreens, {100, 25.5}, std::nullopt},
        {"left edge of the second screen", kScreens, {1512, 5}, 1},
        {"right edge is outside", kScreens, {3432, 5}, std::nullopt},
        {"on the desktop", kScreens, {700, 500}, std::nullopt},
        {"hidden menu bar keeps its strip", {hidden}, {100, 25}, 0},
        {"a visible top lower than the bar", {notch}, {100, 38}, 0},
        {"below that", {notch}, {100, 38.5}, std::nullopt},
    };
    // The case name is streamed into each failure so the row can be found.
    for (const auto& c : cases)
        EXPECT_EQ(menuBarScreen(c.screens, 24, c.point), c.expected) << c.what;
}

// A nullopt number matches a screen whose number is also nullopt. So in the fourth row the
// unnumbered screen wins even though the button lies on the laptop.
TEST(PanelScreen, RecordedNumberThenButtonThenMainThenFirst)
{
    // A screen with no number, used to show that two absent numbers compare equal.
    const DesktopScreen unnumbered{std::nullopt, {0, 0, 800, 600}, {0, 24, 800, 576}};
    // x 2000 lies inside the second screen (1512 to 3432), so this button resolves to index 1.
    const Rect onStudio{2000, 0, 24, 24};
    const struct {
        const char* what;
        std::vector<DesktopScreen> screens;
        std::optional<std::size_t> main;
        std::optional<std::int64_t> number;
        std::optional<Rect> button;
        std::optional<std::size_t> expected;
    } cases[] = {
        {"recorded number", kScreens, 0, 2, Rect{100, 0, 24, 24}, 1},
        {"unknown number: the button's screen", kScreens, 0, 7, onStudio, 1},
        {"no number recorded: the button's screen", kScreens, 0, std::nullopt, onStudio, 1},
        {"two absent numbers are equal", {kLaptop, unnumbered}, 0, std::nullopt, Rect{100, 0, 24, 24}, 1},
        {"button off every screen: the main screen", kScreens, 1, std::nullopt, Rect{-500, -500, 24, 24}, 1},
        {"no button, no main: the first", kScreens, std::nullopt, std::nullopt, std::nullopt, 0},
        {"no screens", {}, std::nullopt, 1, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(panelScreen(c.screens, c.main, c.number, c.button), c.expected) << c.what;
}

// Traced through the first row: the button's centre is 1412, and centring 284 gives 1270, whose
// right edge 1554 passes 1512 - 4, so x becomes 1508 - 284 = 1224. y is 24 + 3 = 27. An anchored
// button hangs the panel 3 below the button's bottom, and a button whose bottom lies 96 or more
// below the visible top isn't anchored.
TEST(PanelFrame, WorkedPlacements)
{
    // The visible frame covers the whole screen, so an unanchored panel hangs at 0 + 3 = 3.
    const DesktopScreen autoHidden{1, {0, 0, 1512, 982}, {0, 0, 1512, 982}};
    // 250 wide, narrower than the 284 panel, so the 4-point left margin beats the right one.
    const DesktopScreen narrow{3, {0, 0, 250, 600}, {0, 24, 250, 576}};
    // The visible height is 72 (24 to 96), so the room left, 96 - 6 - 27 = 63, is below the 100
    // floor.
    const DesktopScreen shallow{4, {0, 0, 800, 120}, {0, 24, 800, 96}};
    // The same status button as in the shell tests: x 1400 to 1424 at the top of the laptop.
    const Rect button{1400, 0, 24, 24};
    const struct {
        const char* what;
        DesktopScreen screen;
        std::optional<Rect> button;
        std::optional<double> anchorX;
        double desired;
        Rect expected;
    } cases[] = {
        // Centred under the button, then kept 4 points inside the right edge.
        {"under the status button", kLaptop, button, 300, 255, {1224, 27, 284, 255}},
        {"under a button further left", kLaptop, Rect{500, 0, 24, 24}, 300, 255, {370, 27, 284, 255}},
        // The button is on the laptop, the click was in the second screen's menu bar.
        {"second screen at the click's x", kStudio, button, 2500, 255, {2358, 27, 284, 255}},
        {"second screen without a click", kStudio, button, std::nullopt, 255, {3144, 27, 284, 255}},
        // The status button sits far above the visible top: not anchored.
        {"auto-hidden menu bar", autoHidden, Rect{1400, -200, 24, 24}, 700, 255, {558, 3, 284, 255}},
        {"auto-hidden, button at the very top", autoHidden, Rect{1400, 0, 24, 24}, 700, 255, {1224, 27, 284, 255}},
        {"narrow screen: the left margin wins", narrow, std::nullopt, std::nullopt, 255, {4, 27, 284, 255}},
        {"tall content stops 6 above the bottom", kLaptop, button, std::nullopt, 2000, {1224, 27, 284, 949}},
        {"never shorter than 100", kLaptop, button, std::nullopt, 50, {1224, 27, 284, 100}},
        {"100 even without the room", shallow, std::nullopt, 400, 255, {258, 27, 284, 100}},
        {"button 95.9 below the top: anchored", kLaptop, Rect{500, 80, 24, 39.9}, std::nullopt, 255, {370, 122.9, 284, 255}},
        {"button 96 below the top: not anchored", kLaptop, Rect{500, 80, 24, 40}, std::nullopt, 255, {1224, 27, 284, 255}},
    };
    // Width is compared exactly because every row expects 284. The other fields come from
    // arithmetic on doubles (for example 119.9 + 3), so they get a tolerance.
    for (const auto& c : cases) {
        // With no anchorX, the last two rows show both sides of the 96 limit. A bottom at 80 +
        // 39.9 = 119.9 is 95.9 below 24 and gives y 122.9; a bottom at 120 is 96 below and falls
        // back to 27.
        const Rect f = panelFrame(c.screen, c.button, c.anchorX, c.desired);
        EXPECT_NEAR(f.x, c.expected.x, 1e-9) << c.what;
        EXPECT_NEAR(f.y, c.expected.y, 1e-9) << c.what;
        EXPECT_EQ(f.width, c.expected.width) << c.what;
        EXPECT_NEAR(f.height, c.expected.height, 1e-9) << c.what;
    }
}

// A bar at the bottom or a side: the panel opens above the icon or beside it, with the gaps of
// the top bar (3 to the bar, 6 to the far side of the visible frame).
TEST(PanelFrame, BottomAndSideTrays)
{
    // 1280 × 800, with the bar cut from the visible frame at the bottom (776), the left (from 40)
    // or the right (to 1240).
    const Rect screen{0, 0, 1280, 800};
    const DesktopScreen bottomBar{1, screen, {0, 0, 1280, 776}};
    // Visible equals frame here, so the edge has to come from where the button sits rather than
    // from a gap in the visible frame.
    const DesktopScreen unreserved{1, screen, screen}; // a bar that keeps no strip free
    const DesktopScreen leftBar{1, screen, {40, 0, 1240, 800}};
    const DesktopScreen rightBar{1, screen, {0, 0, 1240, 800}};
    const struct {
        const char* what;
        DesktopScreen screen;
        Rect button;
        double desired;
        std::optional<TrayEdge> edge;
        Rect expected;
    } cases[] = {
        {"bottom bar", bottomBar, {1200, 778, 20, 20}, 255, TrayEdge::bottom, {992, 518, 284, 255}},
        {"bottom bar keeping no strip", unreserved, {1200, 776, 24, 24}, 255, TrayEdge::bottom, {992, 518, 284, 255}},
        {"bottom bar, tall content stops 6 below the top", bottomBar, {1200, 778, 20, 20}, 2000, TrayEdge::bottom, {992, 6, 284, 767}},
        {"bottom bar, icon at the left", bottomBar, {10, 778, 20, 20}, 255, TrayEdge::bottom, {4, 518, 284, 255}},
        {"left bar", leftBar, {8, 300, 24, 24}, 255, TrayEdge::left, {43, 300, 284, 255}},
        {"left bar, icon near the bottom", leftBar, {8, 760, 24, 24}, 255, TrayEdge::left, {43, 539, 284, 255}},
        {"left bar, tall content", leftBar, {8, 300, 24, 24}, 2000, TrayEdge::left, {43, 3, 284, 791}},
        {"right bar", rightBar, {1248, 300, 24, 24}, 255, TrayEdge::right, {953, 300, 284, 255}},
        {"left bar keeping no strip", unreserved, {8, 300, 24, 24}, 255, TrayEdge::left, {35, 300, 284, 255}},
        {"top bar keeping no strip", unreserved, {1200, 0, 24, 24}, 255, TrayEdge::top, {992, 27, 284, 255}},
        {"in the middle of the screen", unreserved, {600, 400, 24, 24}, 255, std::nullopt, {992, 3, 284, 255}},
    };
    // For a bottom bar the panel ends 3 above the visible bottom: 776 - 3 - 255 = 518. Tall
    // content is cut to start 6 below the top, so the height is 776 - 3 - 6 = 767. A right bar
    // gives 1240 - 3 - 284 = 953. With no edge found, the top-right placement at the visible top +
    // 3 is used.
    for (const auto& c : cases) {
        // trayEdge is checked on its own before panelFrame so a wrong edge shows apart from a
        // wrong frame.
        EXPECT_EQ(trayEdge(c.screen, c.button), c.edge) << c.what;
        const Rect f = panelFrame(c.screen, c.button, std::nullopt, c.desired);
        EXPECT_NEAR(f.x, c.expected.x, 1e-9) << c.what;
        EXPECT_NEAR(f.y, c.expected.y, 1e-9) << c.what;
        EXPECT_EQ(f.width, c.expected.width) << c.what;
        EXPECT_NEAR(f.height, c.expected.height, 1e-9) << c.what;
    }
}

} // namespace
} // namespace vantile

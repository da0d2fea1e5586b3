/*
 * Checks the pure geometry behind a stream's picture: how StreamFraming places an image on a
 * canvas, how changeFraming applies user actions, and how window and screen rectangles are
 * settled. placement() returns a transform plus a centre and a pan limit. The tests read the scale
 * as the length of the transform's first column, so a turn or flip does not change it. The tables
 * give worked numbers for fit, fill, zoom, turns and pan, then for aspect locking, area-keeping
 * resizes and screen lookup.
 */
#include "stream/stream_framing.h"
#include "stream/stream_geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace vantile {
namespace {

// Points count as equal within 1e-9 on each axis, which absorbs floating-point error.
bool near(Point a, Point b)
{
    return std::abs(a.x - b.x) < 1e-9 && std::abs(a.y - b.y) < 1e-9;
}

TEST(StreamFraming, PlacementTable)
{
    // 480 × 270 is exactly 16:9, so fitting 1920 × 1080 gives 0.25 with no bars.
    const Rect view{0, 0, 480, 270};
    const struct {
        const char* name;
        StreamFraming framing;
        StreamSize image;
        Rect canvas;
        double scale; // of the picture's points
        StreamSize panLimit;
    } cases[] = {
        {"fit", {}, {1920, 1080}, view, 0.25, {0, 0}},
        {"zoom 200", {.zoomPercent = 200}, {1920, 1080}, view, 0.5, {240, 135}},
        {"quarter turn fits the height", {.clockwiseTurns = 1}, {1920, 1080}, view, 270.0 / 1920, {0, 0}},
        {"fill crops the sides", {.fill = true}, {1920, 1080}, {0, 0, 400, 300}, 300.0 / 1080, {(1920 * 300.0 / 1080 - 400) / 2, 0}},
        {"fit leaves bars", {}, {1920, 1080}, {0, 0, 400, 300}, 400.0 / 1920, {0, 0}},
        {"no image yet", {}, {16, 9}, view, 30, {0, 0}},
        {"empty image counts as one pixel", {}, {0, 0}, {0, 0, 10, 20}, 10, {0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const PicturePlacement p = c.framing.placement(c.image, c.canvas);
        // Rotation and flipping keep the column's length, so hypot(a, b) is the pure scale.
        const double scale = std::hypot(p.transform.a, p.transform.b);
        EXPECT_NEAR(scale, c.scale, 1e-9);
        EXPECT_NEAR(p.panLimit.width, c.panLimit.width, 1e-9);
        EXPECT_NEAR(p.panLimit.height, c.panLimit.height, 1e-9);
        // With no pan the centre is always the canvas centre.
        EXPECT_TRUE(near(p.center, {c.canvas.x + c.canvas.width / 2, c.canvas.y + c.canvas.height / 2}));
    }
}

TEST(StreamFraming, PanMovesTheCentreWithinItsLimits)
{
    StreamFraming f{.zoomPercent = 200, .pan = {1, -0.5}};
    const PicturePlacement p = f.placement({1920, 1080}, {0, 0, 480, 270});
    // Pan is a fraction of the limit (240, 135): 1 moves +240 in x and −0.5 moves −67.5 in y.
    EXPECT_TRUE(near(p.center, {240 + 240, 135 - 67.5}));
}

// Where the picture's top-left corner (its red marker) lands on screen, for every turn, with
// and without the mirror: a clockwise turn takes it to the top-right, and so on round.
TEST(StreamFraming, TheTopLeftCornerLandsWhereTheTurnAndFlipPutIt)
{
    const StreamSize image{160, 90};
    // The corner is given relative to the picture's centre: half of 160 × 90.
    const Point topLeft{-80, -45};
    const struct {
        int turns;
        bool flipped;
        const char* lands; // quadrant of the view
    } cases[] = {
        {0, false, "top-left"}, {1, false, "top-right"}, {2, false, "bottom-right"}, {3, false, "bottom-left"},
        {0, true, "top-right"}, {1, true, "top-left"},   {2, true, "bottom-left"},   {3, true, "bottom-right"},
    };
    for (const auto& c : cases) {
        StreamFraming f{.flipped = c.flipped, .clockwiseTurns = c.turns};
        const PicturePlacement p = f.placement(image, {0, 0, 300, 300});
        const Point at = p.transform.map(topLeft);
        // The mapped point is read relative to the view's centre, so its signs name the quadrant.
        const std::string lands = std::string(at.y < 0 ? "top" : "bottom") + (at.x < 0 ? "-left" : "-right");
        EXPECT_EQ(lands, c.lands) << c.turns << " turns, flipped " << c.flipped;
        // The picture stays within the view when fitted.
        EXPECT_LE(std::abs(at.x), 150 + 1e-9);
        EXPECT_LE(std::abs(at.y), 150 + 1e-9);
    }
}

TEST(StreamFraming, ChangeFramingTable)
{
    const StreamFraming turned{.fill = true, .flipped = true, .clockwiseTurns = 1, .zoomPercent = 200, .pan = {0.5, 0.5}};
    using K = FramingAction::Kind;
    const struct {
        const char* name;
        StreamFraming before;
        bool locks;
        FramingAction action;
        StreamFraming after;
        bool locksAfter;
        bool aspect;
    } cases[] = {
        {"rotation by one", {}, true, FramingAction::rotation(1), {.clockwiseTurns = 1}, true, true},
        {"rotation by two keeps the parity", {}, true, FramingAction::rotation(2), {.clockwiseTurns = 2}, true, false},
        {"rotation 3 to 1", {.clockwiseTurns = 3}, true, FramingAction::rotation(1), {.clockwiseTurns = 1}, true, false},
        {"zoom", {}, true, FramingAction::zoom(300), {.zoomPercent = 300}, true, false},
        {"fill", {}, true, {K::Fill}, {.fill = true}, true, false},
        {"fit", {.fill = true}, true, {K::Fit}, {}, true, false},
        {"flip", {}, true, {K::Flip}, {.flipped = true}, true, false},
        {"flip back", {.flipped = true}, true, {K::Flip}, {}, true, false},
        {"center", {.pan = {0.3, -1}}, true, {K::Center}, {}, true, false},
        {"unlock", {}, true, {K::LockAspect}, {}, false, true},
        {"lock", {}, false, {K::LockAspect}, {}, true, true},
        {"reset also locks", turned, false, {K::Reset}, {}, true, true},
        {"reset with even turns", {.zoomPercent = 400}, true, {K::Reset}, {}, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const FramingChange change = changeFraming(c.before, c.locks, c.action);
        EXPECT_EQ(change.framing, c.after);
        EXPECT_EQ(change.locksWindowAspect, c.locksAfter);
        EXPECT_EQ(change.aspectChanged, c.aspect);
    }
}

TEST(StreamGeometry, SettledSizeTakesTheShapeBackKeepingTheArea)
{
    // A 16:9 shape with a 180 × 101 minimum.
    const AspectConstraint wide{StreamSize{16, 9}, StreamSize{180, 101}};
    EXPECT_EQ(settledContentSize({480, 270}, wide), (StreamSize{480, 270}));
    // 640 × 270 has an area of 172800; at 16:9 that is about 554.3 × 311.8, which rounds to 554 ×
    // 312.
    EXPECT_EQ(settledContentSize({640, 270}, wide), (StreamSize{554, 312}));
    // Below the minimum it grows to it.
    EXPECT_EQ(settledContentSize({100, 100}, wide), (StreamSize{180, 101}));
    // Without a shape the size stays.
    EXPECT_EQ(settledContentSize({333, 111}, {std::nullopt, {160, 100}}), (StreamSize{333, 111}));
}

TEST(StreamGeometry, ScreensOfPointsAndFrames)
{
    std::vector<platform::DesktopScreen> screens(2);
    screens[0].frame = {0, 0, 1512, 982};
    screens[1].frame = {1512, 0, 1920, 1080};
    EXPECT_EQ(screenAt(screens, {1511.5, 10}), 0u);
    EXPECT_EQ(screenAt(screens, {1512, 10}), 1u); // the shared edge belongs to the screen starting there
    EXPECT_EQ(screenAt(screens, {100, 990}), std::nullopt);
    // The frame spans x 1400–1880, so most of it and its centre lie on screen 1.
    EXPECT_EQ(screenOfFrame(screens, {1400, 100, 480, 270}), 1u);
    EXPECT_EQ(screenOfFrame(screens, {-900, 100, 480, 270}), std::nullopt);
    // x is pulled back to 1512 − 480 = 1032 so the right edge fits, and y is pushed down to the
    // area's top of 24.
    EXPECT_EQ(constrainedToScreen({1300, -10, 480, 270}, {0, 24, 1512, 958}), (Rect{1032, 24, 480, 270}));
}

} // namespace
} // namespace vantile

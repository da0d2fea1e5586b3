/*
 * Checks the arrangement rules: when a placed rectangle joins another along an edge, where move
 * puts a display beside another, how origins are made relative to the main display, and which
 * failures these raise, with their sentences.
 */
#include "display/arrangement.h"
#include "display/display_failure.h"

#include "support/failure.h"

#include <gtest/gtest.h>

namespace vantile {
namespace {

using OvraLayout::Frames;
using OvraLayout::Origins;

using test::failureOf;

TEST(Arrangement, Joins)
{
    // Joining needs a shared stretch of edge longer than a point; a corner alone, an overlap into
    // the rectangle or the opposite side does not join. Below a (x 0..100), a rectangle at x -79
    // shares one point of edge and joins, while one at -80 meets a only at the corner.
    const Rect a{0, 0, 100, 60};
    struct Case {
        OvraEdge edge;
        Rect placed;
        bool joins;
    } cases[] = {
        {OvraEdge::left, {-80, 10, 80, 40}, true},
        {OvraEdge::left, {-80, 60, 80, 40}, false},  // meets only at the corner
        {OvraEdge::left, {-80, -40, 80, 40}, false}, // corner, from above
        {OvraEdge::left, {-79, 10, 80, 40}, false},  // overlaps by a point
        {OvraEdge::right, {100, 59, 80, 40}, true},
        {OvraEdge::right, {100, 60, 80, 40}, false},
        {OvraEdge::above, {20, -40, 80, 40}, true},
        {OvraEdge::above, {100, -40, 80, 40}, false},
        {OvraEdge::below, {-79, 60, 80, 40}, true},
        {OvraEdge::below, {-80, 60, 80, 40}, false},
        {OvraEdge::right, {-80, 10, 80, 40}, false}, // the wrong side
    };
    for (const Case& c : cases)
        EXPECT_EQ(joins(c.edge, c.placed, a), c.joins) << rawValue(c.edge).toStdString() << " " << c.placed.x << ","
                                                       << c.placed.y;
}

TEST(Arrangement, Move)
{
    // A is the main display in every case.
    const Rect a{0, 0, 100, 60};
    const Rect b{100, 0, 80, 40};
    // Each case moves a display to an edge of the other of 1 and 2, with 1 as main, and expects
    // origins relative to it. The worked example centres b left of a: x -80, y (60 - 40) / 2 = 10.
    // Below a, the centred x would be 10, but 2 goes to x 20 so its right edge meets display 3's
    // left edge at 100. Moving main 1 below 2 puts it at 90, 40, then all origins shift so 1 is at
    // 0, 0, leaving 2 at 10, -40.
    struct Case {
        const char* name;
        Frames frames;
        DisplayID display;
        OvraEdge edge;
        Origins expected;
    } cases[] = {
        {"the worked example", {{1, a}, {2, b}}, 2, OvraEdge::left, {{1, {0, 0}}, {2, {-80, 10}}}},
        {"a side it already touches moves nothing", {{1, a}, {2, b}}, 2, OvraEdge::right, {{1, {0, 0}}, {2, {100, 0}}}},
        {"already touching, relative to the main display",
         {{1, {50, 50, 100, 60}}, {2, {150, 50, 80, 40}}},
         2,
         OvraEdge::right,
         {{1, {0, 0}}, {2, {100, 0}}}},
        {"an occupied centre gives way to the place flush with the neighbour's end",
         {{1, a}, {2, b}, {3, {-80, 0, 80, 40}}},
         2,
         OvraEdge::left,
         {{1, {0, 0}}, {2, {-80, 40}}, {3, {-80, 0}}}},
        {"a display attached only through the moved one must stay attached",
         {{1, a}, {2, {100, 0, 80, 60}}, {3, {100, 60, 50, 40}}},
         2,
         OvraEdge::below,
         {{1, {0, 0}}, {2, {20, 60}}, {3, {100, 60}}}},
        {"above, centred", {{1, a}, {2, b}}, 2, OvraEdge::above, {{1, {0, 0}}, {2, {10, -40}}}},
        {"the main display moves and the rest follows",
         {{1, a}, {2, b}},
         1,
         OvraEdge::below,
         {{1, {0, 0}}, {2, {10, -40}}}},
    };
    for (const Case& c : cases) {
        // The other display is 2 when the main display moves and 1 otherwise; the last argument
        // names display 1 as main.
        DisplayID beside = c.display == 1 ? 2 : 1;
        EXPECT_EQ(OvraLayout::move(c.display, beside, c.edge, c.frames, 1), c.expected) << c.name;
    }
}

TEST(Arrangement, NewMainDisplayShiftsEveryOrigin)
{
    Frames frames{{1, {0, 0, 1512, 982}}, {2, {-1920, 0, 1920, 1080}}, {3, {1512, -200, 800, 600}}};
    Origins expected{{1, {1920, 0}}, {2, {0, 0}}, {3, {3432, -200}}};
    // Making 2 the main display adds 1920 to every x: 1 goes to 1920, 3 from 1512 to 3432, and y
    // is unchanged.
    EXPECT_EQ(OvraLayout::origins(frames, 2), expected);
}

TEST(Arrangement, Failures)
{
    const Rect a{0, 0, 100, 60};
    const Rect b{100, 0, 80, 40};
    // One sentence covers both an edge with no free place and a move that would leave another
    // display detached.
    const std::string occupied = "That edge is occupied or would leave a display detached. Choose another edge.";
    const std::string two = "Choose two different independent displays to arrange.";
    struct Case {
        const char* name;
        std::function<void()> call;
        std::string text;
    } cases[] = {
        {"main display not among the frames",
         [&] { OvraLayout::origins({{1, a}}, 2); },
         "Choose an independent display as the main display."},
        {"the same display twice", [&] { OvraLayout::move(1, 1, OvraEdge::left, {{1, a}}, 1); }, two},
        {"a display without a frame", [&] { OvraLayout::move(2, 1, OvraEdge::left, {{1, a}}, 1); }, two},
        {"a third display would be left detached",
         [&] { OvraLayout::move(2, 1, OvraEdge::left, {{1, a}, {2, b}, {3, {180, 0, 50, 40}}}, 1); },
         occupied},
        {"every place on the side is taken",
         [&] { OvraLayout::move(2, 1, OvraEdge::left, {{1, a}, {2, b}, {3, {-300, -100, 300, 300}}}, 1); },
         occupied},
        {"a main display that mirrors attaches nothing",
         [&] { OvraLayout::move(2, 1, OvraEdge::left, {{1, a}, {2, b}}, 9); },
         occupied},
    };
    // Each call must fail with exactly the expected sentence.
    for (const Case& c : cases)
        EXPECT_EQ(failureOf(c.call), c.text) << c.name;
}

} // namespace
} // namespace vantile

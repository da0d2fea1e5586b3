/*
 * Checks that row() gathers, for one display id, what the state keeps in its separate maps:
 * sample, rotations, image and HDR values, the expanded flag, and that display's favourites and
 * disconnect permission. The favourites and expansion are set up on two displays so a row cannot
 * borrow from the other one. An id that is not listed still gets a row carrying that id, with
 * empty or false defaults.
 */
#include "scene.h"

#include <gtest/gtest.h>

namespace vantile {
namespace {

using namespace std::chrono_literals;
using test::Scene;

TEST(StateRow, GathersWhatTheStateHoldsForOneDisplayAndDefaultsForOneNotListed)
{
    Scene s;
    s.ovra().start();
    s.advance(1s);
    const OvraDisplay a = s.listed(1);
    const OvraDisplay b = s.listed(2);
    s.ovra().toggleFavorite(a, a.modes.front());
    s.ovra().toggleFavorite(b, b.modes.back());
    // Only display 2 is expanded, so its rotations get read and the row for 1 stays collapsed.
    s.ovra().toggleExpanded(b);
    s.advance(1s);

    const DisplayRow row = s.ovra().row(2);
    EXPECT_EQ(row.display.key, b.key);
    ASSERT_TRUE(s.ovra().samples().contains(2));
    EXPECT_EQ(row.sample, s.ovra().samples().at(2));
    ASSERT_TRUE(s.ovra().rotations().contains(2));
    EXPECT_EQ(row.rotations, s.ovra().rotations().at(2));
    EXPECT_EQ(row.image.has_value(), s.ovra().imageValues().contains(2));
    EXPECT_EQ(row.hdr.has_value(), s.ovra().hdrStates().contains(2));
    EXPECT_TRUE(row.expanded);
    ASSERT_EQ(row.favorites.size(), 1u) << "only this display's favourites";
    EXPECT_EQ(row.favorites.front().screen, b.key);
    EXPECT_FALSE(row.isVirtual);
    EXPECT_FALSE(row.streaming);
    EXPECT_EQ(row.disconnectable, s.ovra().canDisconnect(b));
    EXPECT_FALSE(s.ovra().row(1).expanded);

    const DisplayRow none = s.ovra().row(99);
    EXPECT_EQ(none.display.id, 99u);
    EXPECT_FALSE(none.sample);
    EXPECT_FALSE(none.extras);
    EXPECT_TRUE(none.rotations.empty());
    EXPECT_TRUE(none.favorites.empty());
    EXPECT_FALSE(none.expanded);
    EXPECT_FALSE(none.disconnectable);
}

} // namespace
} // namespace vantile

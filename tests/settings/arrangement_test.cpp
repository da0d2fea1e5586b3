/*
 * Checks arrangeTiles, which fits the displays' bounds, as a lookup reports them, into a W by H
 * strip at one scale and gives one tile to each drawn display, against a table of hand-worked
 * tiles. It also checks the symbol chosen for built-in and other displays.
 */
#include "settings/arrangement.h"

#include <gtest/gtest.h>

#include <map>

namespace vantile::settings {
namespace {

// The key is derived from the id, for example "key-2"; mirrors becomes the display's mirror
// source.
OvraDisplay shown(DisplayID id, Rect bounds, bool isMain = false, bool builtIn = false, std::optional<DisplayID> mirrors = {})
{
    OvraDisplay d;
    d.id = id;
    d.key = QStringLiteral("key-%1").arg(id);
    d.bounds = bounds;
    d.isMain = isMain;
    d.builtIn = builtIn;
    d.mirrorSource = mirrors;
    return d;
}

struct Expected {
    DisplayID id;
    double x, y, width, height;
    // In the table, only tiles of main displays carry a cap, always 10 less than the tile's width.
    std::optional<double> cap;
};

// 16040 × 9000 in 600 × 121: the height decides.
constexpr double kHugeScale = 109.0 / 9000;
// 16040 × 0.012111 ≈ 194.3 wide, so the union is centred at (600 − 194.3) / 2 ≈ 202.9.
constexpr double kHugeLeft = (600 - 16040 * kHugeScale) * 0.5;

TEST(ArrangementTiles, Table)
{
    struct Case {
        const char* name;
        std::vector<OvraDisplay> displays;
        // Live bounds that differ from the listed ones.
        std::map<DisplayID, Rect> live;
        // In every row, the scale is the smaller of (W − 12) / union width and (H − 12) / union
        // height, leaving 6 on each side.
        double W, H;
        double scale;
        std::vector<Expected> tiles;
    };
    // Worked example: the union is 3360 × 1080, so the scale is 109/1080 ≈ 0.10093 and the union
    // is 339.1 wide, with left edge (600 − 339.1) / 2 = 130.44. Display 1 scales to 193.78 × 109,
    // drawn 2 smaller at 191.78 × 107. Display 2 starts at 130.44 + 193.78 = 324.22.
    const Case cases[] = {
        {"worked example",
         {shown(1, {0, 0, 1920, 1080}, true), shown(2, {1920, 0, 1440, 900})},
         {},
         600, 121, 109.0 / 1080,
         {{1, 130.44, 6.0, 191.78, 107.0, 181.78}, {2, 324.22, 6.0, 143.33, 88.83, std::nullopt}}},
        {"no displays", {}, {}, 600, 121, 0, {}},
        {"one display, height decides",
         {shown(1, {0, 0, 1600, 1000}, true, true)},
         {},
         600, 121, 109.0 / 1000,
         {{1, 212.8, 6.0, 172.4, 107.0, 162.4}}},
        {"one display, width decides",
         {shown(1, {100, 50, 1000, 100})},
         {},
         300, 121, 288.0 / 1000,
         {{1, 6.0, 46.1, 286.0, 26.8, std::nullopt}}},
        {"a tiny display beside a huge one keeps the minimum tile",
         {shown(1, {0, 0, 16000, 9000}, true), shown(2, {16000, 0, 40, 30})},
         {},
         600, 121, kHugeScale,
         {{1, kHugeLeft, 6.0, 16000 * kHugeScale - 2, 107.0, 16000 * kHugeScale - 12},
          {2, kHugeLeft + 16000 * kHugeScale, 6.0, 12, 10, std::nullopt}}},
        {"a mirror is not drawn, its source is",
         {shown(1, {0, 0, 1920, 1080}, true), shown(2, {0, 0, 1920, 1080}, false, false, 1)},
         {},
         600, 121, 109.0 / 1080,
         {{1, (600 - 1920 * 109.0 / 1080) * 0.5, 6.0, 1920 * 109.0 / 1080 - 2, 107.0, 1920 * 109.0 / 1080 - 12}}},
        {"live bounds win over the listed ones",
         {shown(1, {0, 0, 1920, 1080}, true), shown(2, {1920, 0, 1440, 900})},
         {{2, {-1440, 0, 1440, 900}}},
         600, 121, 109.0 / 1080,
         {{1, 130.44 + 1440 * 109.0 / 1080, 6.0, 191.78, 107.0, 181.78}, {2, 130.44, 6.0, 143.33, 88.83, std::nullopt}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Live bounds take precedence over the listed ones; an unknown id gets an empty Rect.
        const auto lookup = [&](DisplayID id) {
            if (auto it = c.live.find(id); it != c.live.end())
                return it->second;
            for (const OvraDisplay& d : c.displays)
                if (d.id == id)
                    return d.bounds;
            return Rect{};
        };
        const Arrangement a = arrangeTiles(c.displays, c.W, c.H, lookup);
        // Positions and sizes are compared to 0.01 because the table gives two decimals.
        EXPECT_NEAR(a.scale, c.scale, 1e-6);
        ASSERT_EQ(a.tiles.size(), c.tiles.size());
        for (std::size_t i = 0; i < c.tiles.size(); ++i) {
            const ArrangementTile& t = a.tiles[i];
            const Expected& e = c.tiles[i];
            SCOPED_TRACE(e.id);
            EXPECT_EQ(t.id, e.id);
            EXPECT_NEAR(t.x, e.x, 0.01);
            EXPECT_NEAR(t.y, e.y, 0.01);
            EXPECT_NEAR(t.width, e.width, 0.01);
            EXPECT_NEAR(t.height, e.height, 0.01);
            ASSERT_EQ(t.capWidth.has_value(), e.cap.has_value());
            if (e.cap) {
                EXPECT_NEAR(*t.capWidth, *e.cap, 0.01);
            }
        }
    }
}

TEST(ArrangementTiles, SymbolsFollowTheKindOfDisplay)
{
    const std::vector<OvraDisplay> displays{shown(1, {0, 0, 100, 100}, true, true), shown(2, {100, 0, 100, 100})};
    // The lookup indexes by id − 1, since the ids here are 1 and 2 in order.
    const Arrangement a = arrangeTiles(displays, 300, 121, [&](DisplayID id) { return displays[id - 1].bounds; });
    ASSERT_EQ(a.tiles.size(), 2u);
    EXPECT_EQ(a.tiles[0].symbol, "laptopcomputer");
    EXPECT_EQ(a.tiles[1].symbol, "display");
}

} // namespace
} // namespace vantile::settings

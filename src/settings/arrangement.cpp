/*
 * Computes the layout of the miniature. It takes the bounding box of the live bounds of the
 * displays that mirror nothing and picks one uniform scale that fits that box into the view less
 * the margin. Each tile is then placed relative to the box's corner, and the whole group is
 * centred.
 */
#include "settings/arrangement.h"

#include <algorithm>

namespace vantile::settings {
namespace {

constexpr double kMargin = 12; // both sides together
constexpr double kGap = 2;
constexpr double kMinTileWidth = 12;
constexpr double kMinTileHeight = 10;
constexpr double kCapInset = 10;
constexpr double kMinCapWidth = 8;

} // namespace

Arrangement arrangeTiles(const std::vector<OvraDisplay>& displays, double W, double H,
                         const std::function<Rect(DisplayID)>& liveBounds)
{
    std::vector<std::pair<const OvraDisplay*, Rect>> shown;
    for (const OvraDisplay& d : displays)
        if (!d.mirrorSource)
            shown.emplace_back(&d, liveBounds(d.id));

    Arrangement result;
    if (shown.empty())
        return result;

    // The union starts as the null rectangle, so even an empty rectangle adds its origin.
    double minX = shown.front().second.minX();
    double minY = shown.front().second.minY();
    double maxX = shown.front().second.maxX();
    double maxY = shown.front().second.maxY();
    for (const auto& [display, b] : shown) {
        minX = std::min(minX, b.minX());
        minY = std::min(minY, b.minY());
        maxX = std::max(maxX, b.maxX());
        maxY = std::max(maxY, b.maxY());
    }
    const double uw = maxX - minX;
    const double uh = maxY - minY;

    // A union narrower than 1 is treated as 1 wide, so a single zero-size display still gives a
    // finite scale; the height takes H − 12 directly in that case. For W = 212 and a 3840-wide
    // union, sx = 200 / 3840 ≈ 0.052.
    const double sx = (W - kMargin) / std::max(uw, 1.0);
    const double sy = uh >= 1 ? (H - kMargin) / uh : H - kMargin;
    // The smaller factor keeps the proportions. With H = 112 and a 2160-tall union, sy = 100 /
    // 2160 ≈ 0.046, so the height decides.
    const double s = std::min(sy, sx);
    result.scale = s;

    for (const auto& [display, b] : shown) {
        ArrangementTile tile;
        tile.id = display->id;
        // The gap is taken off each tile so that neighbours leave a visible seam, and the result
        // is then raised to the minimum size.
        tile.width = std::max(b.width * s - kGap, kMinTileWidth);
        tile.height = std::max(b.height * s - kGap, kMinTileHeight);
        // This offset centres the scaled union: 3840 × 0.046 ≈ 178, so tiles are shifted by (212 −
        // 178) / 2 ≈ 17.
        tile.x = (b.x - minX) * s + (W - uw * s) * 0.5;
        tile.y = (b.y - minY) * s + (H - uh * s) * 0.5;
        tile.isMain = display->isMain;
        if (display->isMain)
            tile.capWidth = std::max(tile.width - kCapInset, kMinCapWidth);
        tile.symbol = display->builtIn ? QStringLiteral("laptopcomputer") : QStringLiteral("display");
        result.tiles.push_back(tile);
    }
    return result;
}

} // namespace vantile::settings

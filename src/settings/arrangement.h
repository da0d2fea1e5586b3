#pragma once

#include "display/model.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace vantile::settings {

// One display tile of the arrangement miniature, in the view's coordinates (y downwards).
struct ArrangementTile {
    DisplayID id = 0;
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    bool isMain = false;
    // The main display's cap along the top edge.
    std::optional<double> capWidth;
    QString symbol;
};

struct Arrangement {
    double scale = 0;
    std::vector<ArrangementTile> tiles;
};

// Lays the displays that mirror nothing out at their live bounds (the lookup, not the listed
// bounds), scaled to fit a view of the given size with a 6-point margin and centred in it.
// A tile is never smaller than 12 × 10.
Arrangement arrangeTiles(const std::vector<OvraDisplay>& displays, double viewWidth, double viewHeight,
                         const std::function<Rect(DisplayID)>& liveBounds);

} // namespace vantile::settings

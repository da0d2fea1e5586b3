#pragma once

#include "platform/geometry.h"

#include <optional>

namespace vantile {

using platform::Point;
using platform::Rect;

struct StreamSize {
    double width = 0;
    double height = 0;
    bool operator==(const StreamSize&) const = default;
};

// A linear map of the picture's points (relative to its centre) onto the view, y down:
// x' = a·x + c·y, y' = b·x + d·y.
struct PictureTransform {
    double a = 1;
    double b = 0;
    double c = 0;
    double d = 1;
    Point map(Point p) const { return {a * p.x + c * p.y, b * p.x + d * p.y}; }
};

// Where the picture goes in its view: its centre, how it is turned, mirrored and scaled, and
// how far its centre may travel from the view's centre on each axis.
struct PicturePlacement {
    Point center;
    PictureTransform transform;
    StreamSize panLimit;
};

// The view options of one stream's picture.
struct StreamFraming {
    bool fill = false;       // crop to fill the view instead of fitting the whole picture
    bool flipped = false;    // mirrored left to right
    int clockwiseTurns = 0;  // quarter turns, 0 to 3
    int zoomPercent = 100;   // 100, 125, 150, 200, 300 or 400
    Point pan{};             // per axis, -1...1 of the distance the centre may travel; y down

    bool operator==(const StreamFraming&) const = default;

    PicturePlacement placement(StreamSize image, Rect canvas) const;
};

// The command of one item of the view-options menu.
struct FramingAction {
    enum class Kind { Rotation, Zoom, Fit, Fill, Flip, Center, LockAspect, Reset };
    Kind kind = Kind::Fit;
    int value = 0; // the turns or the zoom percentage

    static FramingAction rotation(int turns) { return {Kind::Rotation, turns}; }
    static FramingAction zoom(int percent) { return {Kind::Zoom, percent}; }
    bool operator==(const FramingAction&) const = default;
};

// What a framing action leaves behind; aspectChanged: the window's aspect constraint must be
// recomputed (the turns changed parity or the aspect lock changed).
struct FramingChange {
    StreamFraming framing;
    bool locksWindowAspect = true;
    bool aspectChanged = false;
};
FramingChange changeFraming(const StreamFraming& framing, bool locksWindowAspect, FramingAction action);

inline constexpr int kZoomSteps[] = {100, 125, 150, 200, 300, 400};

} // namespace vantile

/*
 * Turns a stream's framing options into the picture's centre, pan limits and turn, mirror and
 * scale in its view, and applies a view-menu action to those options, noting when the window's
 * aspect constraint must be recomputed.
 */
#include "stream/stream_framing.h"

#include <algorithm>

namespace vantile {

PicturePlacement StreamFraming::placement(StreamSize image, Rect canvas) const
{
    const bool sideways = (clockwiseTurns & 1) != 0;
    // Odd turns swap the sides as shown; at least 1 keeps the divisions finite.
    const double shownWidth = std::max(1.0, sideways ? image.height : image.width);
    const double shownHeight = std::max(1.0, sideways ? image.width : image.height);
    const double across = canvas.width / shownWidth;
    const double down = canvas.height / shownHeight;
    // Example: a 1920×1080 picture in a 480×320 canvas gives 0.25 across and about 0.296 down; fit
    // takes 0.25, fill 0.296, and 200% zoom doubles either.
    const double scale = (fill ? std::max(across, down) : std::min(across, down)) * zoomPercent / 100.0;

    PicturePlacement p;
    // Half the overflow on each axis; a fitted picture at 100% overflows nowhere, so pan has no
    // effect.
    p.panLimit = {std::max(0.0, (shownWidth * scale - canvas.width) / 2), std::max(0.0, (shownHeight * scale - canvas.height) / 2)};
    p.center = {canvas.x + canvas.width / 2 + pan.x * p.panLimit.width, canvas.y + canvas.height / 2 + pan.y * p.panLimit.height};

    // A clockwise quarter turn on a y-down screen takes (x, y) to (-y, x).
    static constexpr int kCos[] = {1, 0, -1, 0};
    static constexpr int kSin[] = {0, 1, 0, -1};
    // Normalises negative turns: -1 becomes 3.
    const int turn = ((clockwiseTurns % 4) + 4) % 4;
    p.transform = {kCos[turn] * scale, kSin[turn] * scale, -kSin[turn] * scale, kCos[turn] * scale};
    if (flipped) {
        // Negating the x of the result mirrors the picture left to right whatever the turn.
        p.transform.a = -p.transform.a;
        p.transform.c = -p.transform.c;
    }
    return p;
}

FramingChange changeFraming(const StreamFraming& framing, bool locksWindowAspect, FramingAction action)
{
    FramingChange change{framing, locksWindowAspect, false};
    StreamFraming& f = change.framing;
    switch (action.kind) {
    case FramingAction::Kind::Rotation: f.clockwiseTurns = action.value; break;
    case FramingAction::Kind::Zoom: f.zoomPercent = action.value; break;
    case FramingAction::Kind::Fit: f.fill = false; break;
    case FramingAction::Kind::Fill: f.fill = true; break;
    case FramingAction::Kind::Flip: f.flipped = !f.flipped; break;
    case FramingAction::Kind::Center: f.pan = {}; break;
    case FramingAction::Kind::LockAspect: change.locksWindowAspect = !change.locksWindowAspect; break;
    case FramingAction::Kind::Reset:
        f = StreamFraming{};
        change.locksWindowAspect = true;
        break;
    }
    // Only parity matters: going from 1 to 3 turns keeps the aspect, and Reset counts only if the
    // lock was off or the turns were odd.
    change.aspectChanged = ((f.clockwiseTurns & 1) != (framing.clockwiseTurns & 1)) || change.locksWindowAspect != locksWindowAspect;
    return change;
}

} // namespace vantile

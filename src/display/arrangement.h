#pragma once

#include "display/model.h"

#include <map>

namespace vantile {

// Whether `placed` touches `other` on the given side of it: the shared edges are exactly equal
// and the two frames overlap along them by more than a point's length of 0.
bool joins(OvraEdge edge, const Rect& placed, const Rect& other);

// Arrangement computations on the frames of the independent displays: pure, no system calls.
namespace OvraLayout {

using Origins = std::map<DisplayID, Point>;
using Frames = std::map<DisplayID, Rect>;

// Every display's origin once `main` is the main display at (0, 0).
Origins origins(const Frames& frames, DisplayID main);

// A free place for `display` on `edge` of `beside`, with no overlap and every display still
// attached to the main display; the whole arrangement's origins relative to `main`.
Origins move(DisplayID display, DisplayID beside, OvraEdge edge, const Frames& frames, DisplayID main);

} // namespace OvraLayout
} // namespace vantile

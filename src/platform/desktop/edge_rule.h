#pragma once

#include <cstddef>
#include <vector>

namespace vantile::platform::desktop {

// One area of a desktop's layout as a planner works it out: an output, a logical monitor, a
// CRTC. An area of no size is not shown (switched off, or gone into a mirror).
struct LayoutBox {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    // Put where the change asks: other areas do not move it.
    bool placed = false;
};

// The rule every desktop follows so that a change leaves no hole and no overlap: an area that
// grows or shrinks (by a mode, a scale, a turn) pushes or pulls the areas of its row beyond its
// right edge and those of its column beyond its bottom edge that were not placed; one that goes
// (into a mirror) with nothing above or below it pulls those of its row; one that comes (out of a
// mirror, switched back on) where others of its row now lie pushes the ones at and beyond its
// left edge to make room. `before` and `after` hold the same areas in the same order.
void followEdges(const std::vector<LayoutBox>& before, std::vector<LayoutBox>& after);

// The second half of the rule alone: `come` (an index into `boxes`) is shown anew, and the
// unplaced areas at and beyond its left edge move right by its width where it overlaps one.
void makeRoom(std::vector<LayoutBox>& boxes, std::size_t come);

// The right edge of the shown areas other than `except` (-1: none left out); 0 when none is shown.
int rightEdge(const std::vector<LayoutBox>& boxes, int except = -1);

} // namespace vantile::platform::desktop

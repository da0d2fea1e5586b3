/*
 * Recomputes where layout boxes sit after some of them change size, go or come back. followEdges
 * works out each box's size change against its before state and adds up the shifts it causes for
 * the unplaced boxes to its right and below. It applies those shifts with a clamp, then calls
 * makeRoom for each box that was not shown before. makeRoom can also be used alone. rightEdge
 * gives the rightmost shown edge. Boxes in `before` and `after` are matched by index.
 */
#include "platform/desktop/edge_rule.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace vantile::platform::desktop {
namespace {

bool shown(const LayoutBox& b) { return b.width > 0 && b.height > 0; }

bool overlap(const LayoutBox& a, const LayoutBox& b)
{
    return shown(a) && shown(b) && a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height
        && b.y < a.y + a.height;
}

} // namespace

void followEdges(const std::vector<LayoutBox>& before, std::vector<LayoutBox>& after)
{
    // Shifts are kept in long long and applied only after every box is measured, so each one is
    // taken from the before geometry and several changes add up: two boxes to the left that each
    // grow by 100 move a box by 200.
    std::vector<std::pair<long long, long long>> shift(after.size(), {0, 0});
    for (std::size_t i = 0; i < before.size() && i < after.size(); ++i) {
        const LayoutBox& was = before[i];
        if (!shown(was))
            continue;
        // One that goes pulls along its row only, and only where nothing hangs above or below
        // it: pulling both ways would stack the two.
        const bool goes = !shown(after[i]);
        // Any other shown box that shares the gone box's horizontal span, above or below it, makes
        // it pull nothing.
        if (goes && std::any_of(before.begin(), before.end(), [&](const LayoutBox& other) {
                return &other != &was && shown(other) && other.x < was.x + was.width && was.x < other.x + other.width;
            }))
            continue;
        // A gone box counts as width 0 with its height kept, so it only pulls its row: a 1920-wide
        // box that goes moves the boxes beyond it by -1920.
        const int w = goes ? 0 : after[i].width, h = goes ? was.height : after[i].height;
        // A box that keeps its size pushes nothing, even if it moved.
        if (w == was.width && h == was.height)
            continue;
        for (std::size_t j = 0; j < after.size(); ++j) {
            const LayoutBox& other = before[j];
            if (j == i || after[j].placed || !shown(other))
                continue;
            const bool row = other.y < was.y + was.height && was.y < other.y + other.height;
            const bool column = other.x < was.x + was.width && was.x < other.x + other.width;
            if (row && other.x >= was.x + was.width)
                shift[j].first += w - was.width;
            if (column && other.y >= was.y + was.height)
                shift[j].second += h - was.height;
        }
    }
    // Results stay within half the int range, so a later x + width cannot overflow.
    auto clamp = [](long long v) {
        return int(std::clamp<long long>(v, std::numeric_limits<int>::min() / 2, std::numeric_limits<int>::max() / 2));
    };
    for (std::size_t j = 0; j < after.size(); ++j) {
        after[j].x = clamp(after[j].x + shift[j].first);
        after[j].y = clamp(after[j].y + shift[j].second);
    }
    // This runs after the shifts, so room is made among the already moved boxes.
    for (std::size_t i = 0; i < after.size(); ++i)
        if (i >= before.size() || !shown(before[i]))
            makeRoom(after, i);
}

void makeRoom(std::vector<LayoutBox>& boxes, std::size_t come)
{
    // A copy, because the loop below moves other entries of the same vector.
    const LayoutBox c = boxes.at(come);
    if (!shown(c))
        return;
    bool taken = false;
    for (std::size_t j = 0; j < boxes.size(); ++j)
        taken = taken || (j != come && !boxes[j].placed && overlap(boxes[j], c));
    if (!taken)
        return;
    auto inRow = [&](const LayoutBox& b) { return b.y < c.y + c.height && c.y < b.y + b.height; };
    // Example: a 1280-wide box comes at x 0 and overlaps one there. Row boxes at 0 and 1920 move
    // to 1280 and 3200, while one starting left of 0 stays where it is.
    for (std::size_t j = 0; j < boxes.size(); ++j)
        if (j != come && !boxes[j].placed && shown(boxes[j]) && inRow(boxes[j]) && boxes[j].x >= c.x)
            boxes[j].x = int(std::min<long long>(static_cast<long long>(boxes[j].x) + c.width, std::numeric_limits<int>::max() / 2));
}

int rightEdge(const std::vector<LayoutBox>& boxes, int except)
{
    int edge = std::numeric_limits<int>::min();
    for (std::size_t i = 0; i < boxes.size(); ++i)
        if (int(i) != except && shown(boxes[i]))
            edge = std::max(edge, boxes[i].x + boxes[i].width);
    // The minimum serves as "nothing seen". It survives only when no box other than `except` is
    // shown, and then 0 is answered.
    return edge == std::numeric_limits<int>::min() ? 0 : edge;
}

} // namespace vantile::platform::desktop

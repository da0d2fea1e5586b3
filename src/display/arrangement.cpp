/*
 * Works out where displays sit on the desktop: origins relative to the main display, and a new
 * place for one display beside another. move tries candidate positions along the target's side,
 * nearest to the centred position first. It accepts the first position that overlaps no other
 * frame and leaves every display linked to the main one by a chain of touching frames; origins
 * then rebases the result on the main display. Adjacency rests on joins, which needs exactly equal
 * edges plus a positive overlap on the other axis.
 */
#include "display/arrangement.h"

#include "display/display_failure.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

namespace vantile {
namespace {

// The overlap must be strictly positive. For a spanning x 0 to 100 and b spanning 100 to 200,
// max(0, 100) = 100 is not below min(100, 200) = 100, so frames that merely meet do not overlap.
bool overlapX(const Rect& a, const Rect& b) { return std::max(a.minX(), b.minX()) < std::min(a.maxX(), b.maxX()); }
bool overlapY(const Rect& a, const Rect& b) { return std::max(a.minY(), b.minY()) < std::min(a.maxY(), b.maxY()); }

bool attached(const Rect& a, const Rect& b)
{
    // All four sides are tried, so the test holds whichever of the two frames is on which side.
    for (OvraEdge edge : {OvraEdge::left, OvraEdge::right, OvraEdge::above, OvraEdge::below})
        if (joins(edge, a, b))
            return true;
    return false;
}

// A non-empty intersection; frames that only touch do not intersect.
bool intersects(const Rect& a, const Rect& b) { return overlapX(a, b) && overlapY(a, b); }

// Whether every display of `frames` is reached from `main` through touching frames.
bool allAttached(const OvraLayout::Frames& frames, DisplayID main)
{
    // Depth-first search from main. A display is pushed only the first time it is found, so each
    // is expanded at most once.
    std::set<DisplayID> found{main};
    std::vector<DisplayID> stack{main};
    while (!stack.empty()) {
        DisplayID at = stack.back();
        stack.pop_back();
        auto here = frames.find(at);
        if (here == frames.end())
            break;
        for (const auto& [id, frame] : frames)
            if (!found.contains(id) && attached(frame, here->second)) {
                found.insert(id);
                stack.push_back(id);
            }
    }
    // Connected only when the search reached as many displays as the map holds.
    return found.size() == frames.size();
}

} // namespace

bool joins(OvraEdge edge, const Rect& a, const Rect& b)
{
    switch (edge) {
    case OvraEdge::left:
        return a.maxX() == b.minX() && overlapY(a, b);
    case OvraEdge::right:
        return a.minX() == b.maxX() && overlapY(a, b);
    case OvraEdge::above:
        return a.maxY() == b.minY() && overlapX(a, b);
    case OvraEdge::below:
        return a.minY() == b.maxY() && overlapX(a, b);
    }
    return false;
}

namespace OvraLayout {

// Subtracts the main frame's minimum corner from every frame. With main at (1440, 0) and another
// display at (0, 0), the other's origin becomes (-1440, 0). Throws when main is not in the map.
Origins origins(const Frames& frames, DisplayID main)
{
    auto m = frames.find(main);
    if (m == frames.end())
        throw DisplayFailure(QStringLiteral("Choose an independent display as the main display."));
    Origins result;
    for (const auto& [id, frame] : frames)
        result[id] = Point{frame.minX() - m->second.minX(), frame.minY() - m->second.minY()};
    return result;
}

Origins move(DisplayID d, DisplayID t, OvraEdge edge, const Frames& frames, DisplayID main)
{
    auto placed = frames.find(d);
    auto target = frames.find(t);
    if (d == t || placed == frames.end() || target == frames.end())
        throw DisplayFailure(QStringLiteral("Choose two different independent displays to arrange."));
    const Rect self = placed->second;
    const Rect to = target->second;
    // Already on that edge: nothing moves, and the current arrangement is returned rebased on
    // main.
    if (joins(edge, self, to))
        return origins(frames, main);

    // The moved display's old frame is removed, so its current place never blocks a candidate.
    Frames others = frames;
    others.erase(d);

    // d slides along the target's side: y for left and right, x for above and below.
    const bool alongY = edge == OvraEdge::left || edge == OvraEdge::right;
    const double size = alongY ? self.height : self.width;
    // The range keeps at least one unit of shared edge. For a target spanning y 0 to 1080 and a
    // display 900 high, lo = -899, hi = 1079 and c0 = round(540 - 450) = 90.
    const double lo = (alongY ? to.minY() : to.minX()) - size + 1;
    const double hi = (alongY ? to.maxY() : to.maxX()) - 1;
    const double middle = alongY ? to.minY() + to.height / 2 : to.minX() + to.width / 2;
    const double c0 = std::round(middle - size / 2);

    // The set removes duplicates and yields ascending order. The stable sort by distance from c0
    // keeps that order among ties, so on equal distance the lower coordinate is tried first.
    std::set<double> candidates{c0, lo, hi};
    for (const auto& entry : others) {
        const Rect& o = entry.second;
        // oMin - size puts the display's far end at the neighbour's start, and oMax puts its near
        // end at the neighbour's end. The ±1 variants shift each by one unit.
        double oMin = alongY ? o.minY() : o.minX();
        double oMax = alongY ? o.maxY() : o.maxX();
        // Flush with a neighbour's ends.
        candidates.insert({oMin - size, oMin - size + 1, oMax - 1, oMax});
    }
    std::vector<double> order;
    // Candidates outside [lo, hi] would not share any edge with the target and are dropped.
    for (double c : candidates)
        if (lo <= c && c <= hi)
            order.push_back(c);
    std::stable_sort(order.begin(), order.end(),
                     [c0](double a, double b) { return std::fabs(a - c0) < std::fabs(b - c0); });

    for (double c : order) {
        Rect frame = self;
        switch (edge) {
        case OvraEdge::left:
            // The coordinate across the side is fixed so that the frame's edge equals the target's
            // edge exactly, which is what joins requires.
            frame.x = to.minX() - self.width;
            frame.y = c;
            break;
        case OvraEdge::right:
            frame.x = to.maxX();
            frame.y = c;
            break;
        case OvraEdge::above:
            frame.x = c;
            frame.y = to.minY() - self.height;
            break;
        case OvraEdge::below:
            frame.x = c;
            frame.y = to.maxY();
            break;
        }
        if (std::any_of(others.begin(), others.end(), [&](const auto& o) { return intersects(frame, o.second); }))
            continue;
        Frames next = others;
        next[d] = frame;
        // A free place can still cut another display off from main, for example when the moved
        // display was the only link to it.
        if (!allAttached(next, main))
            continue;
        return origins(next, main);
    }
    // Reached when the candidate list is empty or every candidate failed one of the two checks.
    throw DisplayFailure(QStringLiteral("That edge is occupied or would leave a display detached. Choose another edge."));
}

} // namespace OvraLayout
} // namespace vantile

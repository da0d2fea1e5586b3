/*
 * Builds the working model of a display update from a RandR snapshot: a target per CRTC copied
 * from what it shows now, the CRTC each output is on, and which outputs mirror which. Edits go to
 * these maps; the snapshot is only read and must outlive the plan.
 */
#include "platform/x11/x11_update_plan.h"

#include <algorithm>
#include <tuple>
#include <vector>

namespace vantile::platform::x11 {

std::pair<int, int> shownSize(const RandrSnapshot& snap, const X11Configurator::Target& t)
{
    auto it = snap.modes.find(t.mode);
    if (it == snap.modes.end())
        return {0, 0};
    // Rotation bits 2 and 8 are quarter turns, which swap the sides: a 1920×1080 mode turned 90
    // degrees shows 1080 wide and 1920 high.
    const bool turned = (t.rotation & (2 | 8)) != 0;
    return turned ? std::pair{it->second.height, it->second.width} : std::pair{it->second.width, it->second.height};
}

UpdatePlan::UpdatePlan(const RandrSnapshot& snapshot, bool inGlobalSpace) : snap(snapshot), global(inGlobalSpace)
{
    // Origins in the global space are taken into the X screen's.
    std::tie(originX, originY) = global ? snap.globalOrigin() : std::pair{0, 0};
    for (std::uint32_t id : snap.crtcOrder) {
        const RandrCrtc& c = snap.crtcs.at(id);
        targets[id] = {id, c.mode, c.x, c.y, c.rotation, c.outputs};
        // An output listed by two CRTCs ends up on the later one in the order.
        for (std::uint32_t o : c.outputs)
            crtcOf[o] = id;
    }
    // Mirrors that follow their source when it moves.
    for (DisplayID d : snap.onlineIds())
        if (DisplayID source = snap.mirrorSource(d))
            mirrors[d] = source;
}

UpdatePlan::Target* UpdatePlan::targetOf(DisplayID d)
{
    auto it = crtcOf.find(d);
    // crtcOf only names CRTCs that have a target, so this lookup adds none.
    return it == crtcOf.end() ? nullptr : &targets[it->second];
}

const UpdatePlan::Target* UpdatePlan::targetOf(DisplayID d) const
{
    auto it = crtcOf.find(d);
    return it == crtcOf.end() ? nullptr : &targets.at(it->second);
}

bool UpdatePlan::isFree(std::uint32_t crtc) const
{
    // An output may name a CRTC the snapshot has no answer for: not one to use.
    const auto it = targets.find(crtc);
    return it != targets.end() && it->second.mode == 0 && it->second.outputs.empty();
}

UpdatePlan::Target* UpdatePlan::own(DisplayID d)
{
    Target* t = targetOf(d);
    // Null when the output shows on no CRTC; an output already alone keeps its CRTC.
    if (!t || t->outputs.size() == 1)
        return t;
    const RandrOutput* o = snap.output(d);
    // Moves the output to the first free CRTC it can use, at the same mode, place and rotation,
    // leaving the others on the old one; null when none is free.
    for (std::uint32_t candidate : o->crtcs)
        if (isFree(candidate)) {
            std::erase(t->outputs, d);
            Target& mine = targets[candidate];
            mine = {candidate, t->mode, t->x, t->y, t->rotation, {d}};
            crtcOf[d] = candidate;
            return &mine;
        }
    return nullptr;
}

int UpdatePlan::rightEdge(std::uint32_t except) const
{
    int edge = 0;
    // The furthest right edge, 0 with nothing shown: a CRTC at x 1920 showing 1280 wide reaches
    // 3200.
    for (const auto& [id, t] : targets)
        if (t.mode && id != except)
            edge = std::max(edge, t.x + shownSize(snap, t).first);
    return edge;
}

bool UpdatePlan::independent(const Target& t) const
{
    // Only the first output decides whether the CRTC mirrors.
    return t.mode && !t.outputs.empty() && !mirrors.contains(t.outputs.front());
}

} // namespace vantile::platform::x11

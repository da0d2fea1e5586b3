/*
 * Turns two snapshots of output looks into notice flags per display. noticeFlags compares one
 * display: appearing or disappearing gives only kAdd or kRemove. Otherwise an enabled change hides
 * mirror, move and mode changes, while main and active changes are always reported. outputChanges
 * applies this to both maps and keeps only nonzero masks.
 */
#include "platform/desktop/output_diff.h"

namespace vantile::platform::desktop {

std::uint32_t noticeFlags(const OutputLook* before, const OutputLook* after)
{
    const bool was = before && before->online;
    const bool is = after && after->online;
    // A display that stays offline, or is missing from both sides, gives no notice.
    if (!was && !is)
        return 0;
    if (!was)
        return reconfigflags::kAdd;
    if (!is)
        return reconfigflags::kRemove;
    std::uint32_t flags = 0;
    if (before->enabled != after->enabled)
        flags |= after->enabled ? reconfigflags::kEnabled : reconfigflags::kDisabled;
    // What a display switched off or on shows follows from that alone.
    const bool shownBoth = before->enabled == after->enabled;
    if (shownBoth && before->mirror != after->mirror)
        flags |= after->mirror != 0 ? reconfigflags::kMirror : reconfigflags::kUnmirror;
    if (shownBoth && (before->bounds.x != after->bounds.x || before->bounds.y != after->bounds.y))
        flags |= reconfigflags::kMoved;
    if (shownBoth
        && (before->mode != after->mode || before->rotation != after->rotation
            || before->bounds.width != after->bounds.width || before->bounds.height != after->bounds.height))
        flags |= reconfigflags::kSetMode;
    // These two are compared even across an enable change, so switching on a display that also
    // becomes main gives kEnabled | kSetMain.
    if (before->main != after->main)
        flags |= reconfigflags::kSetMain;
    if (before->active != after->active)
        flags |= reconfigflags::kDesktopShapeChanged;
    return flags;
}

std::map<DisplayID, std::uint32_t> outputChanges(const OutputLooks& before, const OutputLooks& after)
{
    std::map<DisplayID, std::uint32_t> changes;
    for (const auto& [id, was] : before) {
        auto it = after.find(id);
        // A display missing from `after` gives kRemove if it was online.
        if (std::uint32_t flags = noticeFlags(&was, it == after.end() ? nullptr : &it->second))
            changes[id] = flags;
    }
    for (const auto& [id, now] : after)
        if (!before.contains(id))
            if (std::uint32_t flags = noticeFlags(nullptr, &now))
                changes[id] = flags;
    return changes;
}

} // namespace vantile::platform::desktop

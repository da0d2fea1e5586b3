/*
 * Reads and restores what outputs show, for the guardian. lookOf turns a snapshot into a
 * ShownOutput, showsHeld compares a held state with the current one, and rebase carries the held
 * state across changes made by others. restore turns the held table into configurator settings
 * applied without a scope. Each read first invalidates the connection's cached state, so the
 * guardian sees the server as it is now.
 */
#include "platform/x11/x11_held_outputs.h"

#include <algorithm>
#include <utility>

namespace vantile::platform::x11 {

X11HeldOutputs::X11HeldOutputs(RandrConnection& connection, X11Configurator& configurator)
    : connection_(connection)
    , configurator_(configurator)
{
}

std::optional<ShownOutput> X11HeldOutputs::look(std::uint32_t id)
{
    connection_.invalidate();
    auto snap = connection_.snapshot();
    return snap ? lookOf(*snap, id) : std::nullopt;
}

std::optional<ShownOutput> X11HeldOutputs::lookOf(const RandrSnapshot& snap, DisplayID id)
{
    const RandrOutput* o = snap.output(id);
    if (!o)
        return std::nullopt;
    // An existing output that is not online keeps the default ShownOutput; only an online one is
    // filled from its CRTC.
    ShownOutput h;
    if (snap.online(id)) {
        const RandrCrtc& c = *snap.crtcOf(*o);
        h = {true, c.mode, c.x, c.y, c.rotation, snap.mirrorSource(id), snap.primary == id};
    }
    return h;
}

bool X11HeldOutputs::showsHeld(const ShownOutput& h, const std::optional<ShownOutput>& now) const
{
    // When either side is off, the two match only if both are off, a missing current state
    // counting as off. Rotation is never compared, matching restoring, which leaves a shown
    // output's rotation alone.
    if (!h.on || !now || !now->on)
        return !h.on && !(now && now->on);
    return now->mode == h.mode && now->x == h.x && now->y == h.y && now->mirror == h.mirror
        && now->primary == h.primary;
}

void X11HeldOutputs::rebase(ShownOutput& before, const ShownOutput& ours, const ShownOutput& now) const
{
    // A switch on or off by someone else replaces the whole held state; otherwise rebaseFields
    // adjusts it field by field.
    if (now.on != ours.on) {
        before = now;
        return;
    }
    rebaseFields(before, ours, now, &ShownOutput::mode, &ShownOutput::x, &ShownOutput::y, &ShownOutput::rotation,
                 &ShownOutput::mirror, &ShownOutput::primary);
}

void X11HeldOutputs::restore(const Table& held)
{
    // A change by another client between reading the screen and the update makes the server
    // refuse it: read again and retry a few times.
    for (int attempt = 0; attempt < 3; ++attempt) {
        connection_.invalidate();
        auto snap = connection_.snapshot();
        if (!snap)
            return;
        const std::map<DisplayID, X11Configurator::Pending> settings = restoring(*snap, held);
        // Stops once nothing is left to change or an apply does not fail; after three failures the
        // held state stays unrestored.
        if (settings.empty() || configurator_.applyUnscoped(settings) != kFailure)
            break;
    }
}

std::map<DisplayID, X11Configurator::Pending> X11HeldOutputs::restoring(const RandrSnapshot& snap, const Table& held)
{
    auto shownAfter = [&](DisplayID d) {
        auto it = held.find(d);
        // Whether d will be on once the settings apply: a held output by its held state (and only
        // if it still exists), any other output by its current state.
        return it != held.end() ? it->second.before.on && snap.output(d) : snap.online(d) != nullptr;
    };
    std::map<DisplayID, X11Configurator::Pending> settings;
    for (const auto& [id, entry] : held) {
        const ShownOutput& h = entry.before;
        const RandrOutput* o = snap.output(id);
        if (!o)
            continue;
        X11Configurator::Pending p;
        // Held as off: it is only switched off if it is now online.
        if (!h.on) {
            if (!snap.online(id))
                continue;
            p.enabled = false;
            settings[id] = p;
            continue;
        }
        // The rotation of a shown output is not the application's to undo (rotations are
        // made by the rotation worker, for the session); one switched back on gets its own.
        if (!snap.online(id)) {
            p.enabled = true;
            p.rotation = h.rotation;
        }
        // A held mode that the output no longer lists is not requested, so the current mode stays.
        if (std::find(o->modes.begin(), o->modes.end(), h.mode) != o->modes.end())
            p.mode = h.mode;
        // A mirror of itself, or of a source that will be off, falls back to the held origin; for
        // example, held mirror 3 with output 3 held as off sets origin (x, y) instead.
        if (h.mirror && h.mirror != id && shownAfter(h.mirror))
            p.mirror = h.mirror;
        else
            p.origin = std::pair{h.x, h.y};
        p.primary = h.primary;
        settings[id] = p;
    }
    return settings;
}

} // namespace vantile::platform::x11

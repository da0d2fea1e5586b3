/*
 * Reads and puts back the guardian's gamma ramps one CRTC at a time. Each call drops the cached
 * snapshot first and holds the connection's lock around the raw ramp calls.
 */
#include "platform/x11/x11_held_ramps.h"

namespace vantile::platform::x11 {

std::optional<GammaRamps> X11HeldRamps::look(std::uint32_t crtc)
{
    // Invalidated first, so a CRTC added or removed since the last snapshot is seen.
    connection_.invalidate();
    auto snap = connection_.snapshot();
    if (!snap || !snap->crtcs.contains(crtc))
        return std::nullopt;
    std::optional<GammaRamps> now;
    {
        auto lock = connection_.lock();
        now = currentRamps(connection_.raw(), crtc);
    }
    // An empty red ramp counts as nothing to hold.
    if (!now || now->red.empty())
        return std::nullopt;
    return now;
}

void X11HeldRamps::restore(const Table& held)
{
    connection_.invalidate();
    auto snap = connection_.snapshot();
    if (!snap)
        return;
    auto lock = connection_.lock();
    for (const auto& [crtc, ramps] : held) {
        auto it = snap->crtcs.find(crtc);
        // Only the red ramp's length is compared with the CRTC's gamma size.
        if (it != snap->crtcs.end() && it->second.gammaSize == ramps.before.red.size())
            setRamps(connection_.raw(), crtc, ramps.before);
    }
}

} // namespace vantile::platform::x11

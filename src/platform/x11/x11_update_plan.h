#pragma once

#include "platform/display_services.h"
#include "platform/x11/randr_snapshot.h"
#include "platform/x11/x11_configurator.h"

#include <cstdint>
#include <map>
#include <utility>

namespace vantile::platform::x11 {

// The size a target shows on the X screen, its rotation taken into account; 0, 0 for a mode the
// snapshot does not know.
std::pair<int, int> shownSize(const RandrSnapshot& snap, const X11Configurator::Target& t);

// The update being worked out: what every CRTC is to show, starting from what it shows now.
struct UpdatePlan {
    using Target = X11Configurator::Target;

    UpdatePlan(const RandrSnapshot& snapshot, bool inGlobalSpace);

    Target* targetOf(DisplayID d);
    const Target* targetOf(DisplayID d) const;
    bool isFree(std::uint32_t crtc);
    // A CRTC that drives several outputs is split when one of them is edited on its own.
    Target* own(DisplayID d);
    // Of the shown CRTCs other than `except`.
    int rightEdge(std::uint32_t except = 0) const;
    // Shown and mirroring no other output.
    bool independent(const Target& t) const;

    const RandrSnapshot& snap;
    const bool global;
    int originX = 0;
    int originY = 0;
    std::map<std::uint32_t, Target> targets;
    std::map<DisplayID, std::uint32_t> crtcOf;
    std::map<DisplayID, DisplayID> mirrors;
    // What outputs switched off here showed, for when they are switched on again.
    std::map<DisplayID, Target> switchedOff;
};

} // namespace vantile::platform::x11

#pragma once

#include "platform/display_services.h"
#include "platform/edid_facts.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vantile::platform::x11 {

// What RandR says about the screen at one moment: outputs, CRTCs and modes.
struct RandrMode {
    std::uint32_t id = 0;
    int width = 0;
    int height = 0;
    double rate = 0;
    bool interlaced = false;
};

struct RandrCrtc {
    std::uint32_t id = 0;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    std::uint32_t mode = 0;
    std::uint16_t rotation = 1;
    std::uint16_t rotations = 1;
    std::vector<std::uint32_t> outputs;
    std::vector<std::uint32_t> possible;
    std::uint32_t gammaSize = 0;
};

// RandR mirrors are symmetric: two outputs that show one area. Which of them is the source is
// what Vantile marks on the mirroring output, as an output property every client can read:
// CARDINAL[2], the source output and the mode the output showed before it mirrored.
inline constexpr char kMirrorMark[] = "_VANTILE_MIRROR_SOURCE";
struct MirrorMark {
    std::uint32_t source = 0;
    std::uint32_t modeBefore = 0;
    bool operator==(const MirrorMark&) const = default;
};

struct RandrOutput {
    std::uint32_t id = 0;
    std::string name;
    bool connected = false;
    std::uint32_t crtc = 0;
    std::vector<std::uint32_t> crtcs; // the CRTCs that can drive it
    int mmWidth = 0;
    int mmHeight = 0;
    std::vector<std::uint32_t> modes;
    int preferred = 0; // the first `preferred` modes are the output's preferred ones
    Bytes edid;
    // Vantile's mark on an output it made a mirror (see kMirrorMark); none elsewhere.
    std::optional<MirrorMark> mirrorMark;
};

using platform::EdidFacts;
using platform::readEdid;
// The refresh rate of a mode from its timing, as RandR clients compute it.
double modeRate(std::uint32_t dotClock, std::uint16_t htotal, std::uint16_t vtotal, std::uint32_t flags);
// Degrees of a RandR rotation bit.
double rotationDegrees(std::uint16_t rotation);

struct RandrSnapshot {
    std::vector<RandrOutput> outputs; // in the server's order
    std::map<std::uint32_t, RandrCrtc> crtcs;
    std::vector<std::uint32_t> crtcOrder;
    std::map<std::uint32_t, RandrMode> modes;
    std::uint32_t primary = 0;
    std::uint32_t root = 0;
    std::uint32_t configTimestamp = 0;

    const RandrOutput* output(DisplayID id) const;
    const RandrCrtc* crtcOf(const RandrOutput& output) const;
    // Driven by a CRTC that shows a mode.
    const RandrOutput* online(DisplayID id) const;
    std::vector<DisplayID> onlineIds() const;
    DisplayID mainDisplay() const;
    // The output whose picture this one repeats: another online output that shows the same area
    // at the same size. Of such a group the source is the one Vantile's mark names, else the
    // main display, else the first in order.
    DisplayID mirrorSource(DisplayID id) const;
    bool inMirrorSet(DisplayID id) const;
    // In the X screen's space, which starts at its top left (where windows are placed).
    Rect bounds(DisplayID id) const;
    // In the space of the display services, where the main display's top left is 0, 0 and the
    // others may lie at negative coordinates: moving the main display then moves every origin,
    // and putting a display at 0, 0 is what makes it the main one.
    Rect globalBounds(DisplayID id) const;
    // Where the global space's origin lies in the X screen's.
    std::pair<int, int> globalOrigin() const;
    std::string screenName(const RandrOutput& output) const;
    std::optional<std::string> uuid(const RandrOutput& output) const;
    bool builtIn(const RandrOutput& output) const;
    ModeRef mode(DisplayID display, std::uint32_t modeId, bool preferred) const;
    ModeRef currentMode(DisplayID id) const;
    std::vector<ModeRef> allModes(DisplayID id) const;
};

} // namespace vantile::platform::x11

/*
 * Holds the view helpers shared by the simulated services and builds SimPlatform. The helpers
 * decide which displays are online, which one is main, whose mirror source is live, where a
 * display lies and which table mode is current. encodeDescription packs a table entry into a
 * fixed-size description record. The constructor gives each service a reference to one world,
 * except the virtual displays, which share ownership, and display enabling, which wraps the
 * configurator.
 */
#include "platform/sim/sim_platform.h"

#include "platform/same_rate.h"

#include <cmath>
#include <cstring>

namespace vantile::platform::sim {

const View::Shown* onlineDisplay(const View& view, DisplayID id)
{
    const View::Shown* s = view.find(id);
    return s && s->display.online && s->display.enabled ? s : nullptr;
}

DisplayID shownMainDisplay(const View& view)
{
    // The main display is the one at the origin of the global space.
    DisplayID first = 0;
    for (const View::Shown& s : view.displays) {
        if (!s.display.online || !s.display.enabled)
            continue;
        if (first == 0)
            first = s.display.id;
        // An active, non-mirroring display at (0,0) wins at once; otherwise the first online
        // display is used, or 0 when there is none.
        if (s.display.active && s.display.mirrorSource == 0 && s.display.origin == Point{0, 0})
            return s.display.id;
    }
    return first;
}

DisplayID liveMirrorSource(const View& view, const View::Shown& s)
{
    DisplayID source = s.display.mirrorSource;
    // A display naming itself as its source counts as not mirroring.
    return source != 0 && source != s.display.id && onlineDisplay(view, source) ? source : 0;
}

Rect shownBounds(const View& view, const View::Shown& s)
{
    if (!s.display.online || !s.display.enabled)
        return {};
    Point origin = s.display.origin;
    // A live mirror takes its source's origin.
    if (DisplayID source = liveMirrorSource(view, s))
        origin = view.find(source)->display.origin;
    double w = s.current ? s.current->width : 0;
    double h = s.current ? s.current->height : 0;
    // Rotations of 90 or 270 degrees of either sign swap width and height: -270 gives fmod(270,
    // 180) = 90. Other angles keep the mode's size.
    double turn = std::fmod(std::fabs(s.display.rotation), 180.0);
    if (turn == 90.0)
        std::swap(w, h);
    return {origin.x, origin.y, w, h};
}

std::optional<std::int32_t> currentTableNumber(const View::Shown& s)
{
    // Precedence is nativeMode, then the table's own current, then a search on the current mode.
    if (!s.display.table)
        return std::nullopt;
    if (s.display.nativeMode)
        return s.display.nativeMode;
    if (s.display.table->current)
        return s.display.table->current;
    if (!s.current)
        return std::nullopt;
    const DisplayMode& m = *s.current;
    for (const TableEntry& e : s.display.table->entries) {
        double scale = e.scale;
        // The search matches point size, pixel size through scale and the rounded rate; an entry
        // of 1440x900 at scale 2 matches a 1440x900 mode of 2880x1800 pixels.
        if (double(e.width) == m.width && double(e.height) == m.height && e.width * scale == m.pixelWidth
            && e.height * scale == m.pixelHeight && sameRate(e.hz, m.refreshRate, kSameRoundedRate))
            return e.number;
    }
    return std::nullopt;
}

void encodeDescription(const TableEntry& e, std::uint8_t* buffer, std::int32_t length)
{
    std::uint8_t scratch[WindowServerModes::kDescriptionLength];
    // A short buffer receives the first length bytes of a full record built in scratch, so later
    // fields are cut off instead of written past the end.
    bool whole = length >= WindowServerModes::kDescriptionLength;
    std::uint8_t* record = whole ? buffer : scratch;
    std::memset(record, 0, WindowServerModes::kDescriptionLength);
    // Writes 32-bit fields little-endian: 0x01020304 becomes the bytes 04 03 02 01.
    auto put32 = [&](int offset, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            record[offset + i] = std::uint8_t(v >> (8 * i));
    };
    put32(0, std::uint32_t(e.number));
    put32(4, e.flags);
    put32(8, e.width);
    put32(12, e.height);
    // Stores the rate in 16.16 fixed point: 60 Hz becomes 3932160.
    put32(188, std::uint32_t(std::llround(e.hz * 65536.0)));
    std::uint32_t scaleBits = 0;
    float scale = e.scale;
    // The scale is stored as the bit pattern of a float, copied through memcpy.
    std::memcpy(&scaleBits, &scale, sizeof scaleBits);
    put32(208, scaleBits);
    if (!whole)
        std::memcpy(buffer, record, std::size_t(length));
}

// Members are built in declaration order, so configurator_ exists before displayEnabling_ receives
// it; systemEvents_ is built without the world.
SimPlatform::SimPlatform(std::shared_ptr<World> world)
    : world_(std::move(world))
    , displays_(*world_)
    , windowServer_(*world_)
    , privateNames_(*world_)
    , screens_(*world_)
    , configurator_(*world_)
    , framebufferI2C_(*world_)
    , backlight_(*world_)
    , panelRotation_(*world_)
    , displayInformation_(*world_)
    , displayEnabling_(configurator_)
    , desktopScreens_(*world_)
    , transferTables_(*world_)
    , hdrSwitch_(*world_)
    , screenCapture_(*world_)
    , virtualDisplays_(world_)
{
    // Until attach runs, configureMode answers kNotImplemented.
    windowServer_.attach(configurator_);
}

} // namespace vantile::platform::sim

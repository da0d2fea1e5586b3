#pragma once

#include "platform/display_services.h"
#include "platform/value.h"
#include "platform/x11/randr_snapshot.h"

#include <xcb/xcb.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

// Virtual screens on X11. The X screen grows by the virtual area, to the right of what it
// shows, and a RandR 1.5 monitor without outputs covers that area: window managers and desktops
// that follow RandR monitors treat it as a display, and its picture is the root window's there.
// Which monitors are Vantile's, and who they say they are, is kept on the root window (see
// kVirtualScreensProperty), so that every process of the user (the listing, the guardian) reads
// them alike. In a snapshot each one is an output driven by a CRTC of its own that shows its one
// mode; both carry its display identifier, which no X resource can have.
namespace vantile::platform::x11 {

class RandrConnection;

// X resource identifiers keep their top three bits clear; a virtual screen's identifier is its
// monitor's name atom with this bit set.
inline constexpr std::uint32_t kVirtualScreenBit = 0x40000000;
inline bool isVirtualScreen(std::uint32_t id) { return (id & kVirtualScreenBit) != 0; }
inline std::uint32_t monitorAtom(DisplayID id) { return id & ~kVirtualScreenBit; }
inline DisplayID virtualScreenID(std::uint32_t atom) { return atom | kVirtualScreenBit; }

inline constexpr double kVirtualScreenRate = 60.0;

// CARDINAL[5 per screen] on the root window: the monitor's name atom, vendor, product, serial
// and 1 for HiDPI. Entries whose monitor is gone are ignored, and dropped when a screen ends.
inline constexpr char kVirtualScreensProperty[] = "_VANTILE_VIRTUAL_SCREENS";

struct VirtualScreenRecord {
    std::uint32_t atom = 0;
    std::uint32_t vendor = 0;
    std::uint32_t product = 0;
    std::uint32_t serial = 0;
    bool hiDPI = false;
    bool operator==(const VirtualScreenRecord&) const = default;
};
// The whole records of the property's values; a trailing part record and atom 0 are left out.
std::vector<VirtualScreenRecord> readVirtualScreenRecords(std::span<const std::uint32_t> values);

// What a virtual screen reports as its EDID: one base block with the identity of its record,
// its name (as far as the name descriptor holds it), its size, sRGB colours and, where the
// size fits a detailed timing, its mode at 60 Hz.
Bytes virtualScreenEdid(const VirtualScreenRecord& record, const std::string& name, int width, int height,
                        int mmWidth, int mmHeight);

// Adds Vantile's virtual screens to a snapshot being read (the server has RandR 1.5; `records`
// is the property's atom).
void readVirtualScreens(xcb_connection_t* c, std::uint32_t root, std::uint32_t records, RandrSnapshot& snap);

// The root window's area a virtual screen covers; none when it is not there.
struct VirtualArea {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};
std::optional<VirtualArea> virtualScreenArea(xcb_connection_t* c, std::uint32_t root, DisplayID id);

// Moves a virtual screen's monitor to x, y (its size stays), under a server grab of the caller's,
// and touches the records (`records`, the property's atom) so that other clients read again; the
// caller checks the request.
xcb_void_cookie_t moveVirtualScreen(xcb_connection_t* c, std::uint32_t root, std::uint32_t records,
                                    const RandrSnapshot& snap, DisplayID id, int x, int y);

// Whether another monitor or an output is called `name`; a new monitor of that name would
// replace it.
bool monitorNameTaken(RandrConnection& connection, const std::string& name);

// Makes a virtual screen: the screen grown to hold it at the right of everything shown, the
// monitor and its record. False, with nothing changed, where the server refuses or the screen
// cannot grow that far.
bool addVirtualScreen(RandrConnection& connection, std::uint32_t atom, const VirtualScreenRecord& record, int width,
                      int height, int mmWidth, int mmHeight);
// Ends a virtual screen: its monitor and record go, and the screen shrinks to what is still
// shown (CRTCs and monitors without outputs).
void removeVirtualScreen(RandrConnection& connection, std::uint32_t atom);
// Whether the monitor of that name atom is there (false also when it cannot be read).
bool monitorExists(RandrConnection& connection, std::uint32_t atom);

} // namespace vantile::platform::x11

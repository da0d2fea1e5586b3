/*
 * Keeps virtual screens on an X server: each is a RandR 1.5 monitor without outputs, placed to the
 * right of what the screen shows, plus a five-value record on a root-window property.
 * addVirtualScreen and removeVirtualScreen change the screen size, the monitor and the records
 * together. They work under the connection's lock and a server grab, and invalidate the
 * connection's snapshot afterwards. On failure, add rolls its changes back; remove prunes stale
 * records and then shrinks the screen. readVirtualScreens turns each recorded outputless monitor
 * into a mode, CRTC and output of a snapshot, with an EDID built by virtualScreenEdid.
 * moveVirtualScreen and addVirtualScreen send RRSetMonitor through setMonitor.
 */
#include "platform/x11/x11_virtual_screens.h"

#include "platform/x11/randr_connection.h"
#include "platform/x11/xcb_support.h"

#include <xcb/randr.h>
#include <xcb/xcbext.h>

#include <sys/uio.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

namespace vantile::platform::x11 {
namespace {

// Values per record in the property, in the order valuesOf writes them and
// readVirtualScreenRecords reads them: atom, vendor, product, serial, HiDPI flag.
constexpr std::size_t kRecordValues = 5;
// More screens than anyone makes; the property is read up to this many.
constexpr std::uint32_t kRecordsRead = 256 * kRecordValues;

// Blocks until the server has handled the checked request, and reports whether it raised no error;
// the error itself is discarded.
bool requestSucceeded(xcb_connection_t* c, xcb_void_cookie_t cookie)
{
    xcb_generic_error_t* error = xcb_request_check(c, cookie);
    std::free(error);
    return error == nullptr;
}

// RRSetMonitor, sent as the protocol has it: libxcb's own request miscounts its length and ends
// the connection.
xcb_void_cookie_t setMonitor(xcb_connection_t* c, std::uint32_t root, const xcb_randr_monitor_info_t& monitor)
{
    // Two iovecs, RandR's extension id, the SetMonitor minor opcode and isvoid set: from these,
    // xcb_send_request fills in the major opcode and the length field of the header.
    static const xcb_protocol_request_t request = {2, &xcb_randr_id, XCB_RANDR_SET_MONITOR, 1};
    struct {
        std::uint8_t major = 0;
        std::uint8_t minor = XCB_RANDR_SET_MONITOR;
        std::uint16_t length = 0;
        std::uint32_t window = 0;
    } header;
    header.window = root;
    // A copy with nOutput forced to 0, so the request carries the fixed monitor info and no output
    // list after it.
    xcb_randr_monitor_info_t info = monitor;
    info.nOutput = 0;
    // Only parts[2] and parts[3] are filled: xcb_send_request needs two spare iovec slots before
    // the array it is given, and parts[0] and parts[1] provide them.
    iovec parts[4];
    parts[2].iov_base = &header;
    parts[2].iov_len = sizeof header;
    parts[3].iov_base = &info;
    parts[3].iov_len = sizeof info;
    return {xcb_send_request(c, XCB_REQUEST_CHECKED, parts + 2, &request)};
}

// GetInputFocus has a reply; waiting for it means every request sent before it, an ungrab among
// them, has been handled by the server.
void roundTrip(xcb_connection_t* c)
{
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

// The property's records as the server holds them now.
std::vector<VirtualScreenRecord> recordsOn(xcb_connection_t* c, std::uint32_t root, std::uint32_t records)
{
    // Reads at most kRecordsRead 32-bit units from offset 0. A missing property, another type or
    // another format gives an empty list.
    auto got = reply(xcb_get_property_reply(
        c, xcb_get_property(c, 0, root, records, XCB_ATOM_CARDINAL, 0, kRecordsRead), nullptr));
    if (!got || got->format != 32 || got->type != XCB_ATOM_CARDINAL)
        return {};
    const auto* values = static_cast<const std::uint32_t*>(xcb_get_property_value(got.get()));
    // The value length is in bytes, so dividing by four gives the count of CARDINALs.
    return readVirtualScreenRecords({values, std::size_t(xcb_get_property_value_length(got.get())) / 4});
}

std::vector<std::uint32_t> valuesOf(const VirtualScreenRecord& r)
{
    return {r.atom, r.vendor, r.product, r.serial, r.hiDPI ? 1u : 0u};
}

// The monitors the server has, every one whether or not an output shows it.
Reply<xcb_randr_get_monitors_reply_t> monitorList(xcb_connection_t* c, std::uint32_t root)
{
    return reply(xcb_randr_get_monitors_reply(c, xcb_randr_get_monitors(c, root, 0), nullptr));
}

template <typename Visit>
void eachMonitor(const xcb_randr_get_monitors_reply_t* list, Visit visit)
{
    // A null list, from a failed request, visits no monitor.
    if (!list)
        return;
    for (auto it = xcb_randr_get_monitors_monitors_iterator(list); it.rem; xcb_randr_monitor_info_next(&it))
        visit(*it.data);
}

// The right and bottom edges of what the screen must hold: every CRTC that shows a mode (virtual
// screens among them) and every monitor without outputs.
std::pair<int, int> extentOf(xcb_connection_t* c, std::uint32_t root, const RandrSnapshot& snap)
{
    // Starts at 0, so with nothing shown the extent is 0,0. For example, a CRTC at 0,0 of
    // 1920x1080 and an outputless monitor at 1920,0 of 1280x720 give 3200,1080.
    int right = 0, bottom = 0;
    for (const auto& [id, crtc] : snap.crtcs)
        if (crtc.mode) {
            right = std::max(right, crtc.x + crtc.width);
            bottom = std::max(bottom, crtc.y + crtc.height);
        }
    // Monitors are listed live rather than from the snapshot, so outputless monitors that are not
    // in the records also keep their room.
    auto list = monitorList(c, root);
    eachMonitor(list.get(), [&](const xcb_randr_monitor_info_t& m) {
        if (m.nOutput == 0) {
            right = std::max(right, m.x + m.width);
            bottom = std::max(bottom, m.y + m.height);
        }
    });
    return {right, bottom};
}

std::pair<int, int> screenSizeNow(xcb_connection_t* c, std::uint32_t root)
{
    // Gives 0,0 when the geometry cannot be read; addVirtualScreen treats a width of 0 as failure.
    auto geometry = reply(xcb_get_geometry_reply(c, xcb_get_geometry(c, root), nullptr));
    return geometry ? std::pair{int(geometry->width), int(geometry->height)} : std::pair{0, 0};
}

// The physical size keeps 96 dots per inch, as the configurator's updates do.
xcb_void_cookie_t resizeScreen(xcb_connection_t* c, std::uint32_t root, int width, int height)
{
    // Millimetres are pixels times 25.4/96 in integer arithmetic: 1920 pixels give 1920*254/960 =
    // 508 mm. Sizes are cast to 16 bits, so callers keep them within the server's range.
    return xcb_randr_set_screen_size_checked(c, root, std::uint16_t(width), std::uint16_t(height),
                                             std::uint32_t(width * 254 / 960), std::uint32_t(height * 254 / 960));
}

void writeRecords(xcb_connection_t* c, std::uint32_t root, std::uint32_t records,
                  const std::vector<VirtualScreenRecord>& kept)
{
    // With no records left, the property is deleted rather than left empty.
    if (kept.empty()) {
        xcb_delete_property(c, root, records);
        return;
    }
    std::vector<std::uint32_t> values;
    for (const VirtualScreenRecord& r : kept)
        for (std::uint32_t v : valuesOf(r))
            values.push_back(v);
    // Replaces the whole property, so the read that produced `kept` and this write belong under
    // one server grab.
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, root, records, XCB_ATOM_CARDINAL, 32, std::uint32_t(values.size()),
                        values.data());
}

// A chromaticity coordinate as EDID's ten bits.
unsigned tenBits(double value) { return unsigned(std::lround(value * 1024)) & 0x3FF; }

// Fills an 18-byte display descriptor at `at`. Its first three bytes stay zero from the caller's
// fill, byte 3 is the tag, and bytes 5 to 17 hold up to 13 printable ASCII characters, with others
// shown as '?'. Shorter text ends in a line feed and is padded with spaces: "Desk" gives D, e, s,
// k, 0x0A and eight spaces.
void putDescriptor(Bytes& e, std::size_t at, std::uint8_t tag, const std::string& text)
{
    e[at + 3] = tag;
    std::size_t i = 0;
    for (; i < 13 && i < text.size(); ++i) {
        const auto ch = static_cast<unsigned char>(text[i]);
        e[at + 5 + i] = ch >= 0x20 && ch < 0x7F ? ch : '?';
    }
    if (i < 13)
        e[at + 5 + i++] = 0x0A;
    for (; i < 13; ++i)
        e[at + 5 + i] = ' ';
}

// A detailed timing of the size at 60 Hz with reduced blanking; false where EDID cannot hold it.
bool putTiming(Bytes& e, std::size_t at, int width, int height, int mmWidth, int mmHeight)
{
    // Reduced blanking uses 160 horizontal blank pixels and at least 23 lines, or a twentieth of
    // the height, vertically. For 1920x1080 the vertical blank is 54 lines and the clock is
    // 2080*1134*60/10000 = 14152 units of 10 kHz.
    const int hBlank = 160, hFront = 48, hSync = 32;
    const int vBlank = std::max(23, height / 20), vFront = 3, vSync = 5;
    const double clock = double(width + hBlank) * double(height + vBlank) * kVirtualScreenRate / 10000.0;
    // A detailed timing holds 12 bits per active size and 16 bits of clock, so the limits are 4095
    // and 65535 units (655.35 MHz). A 3840x2160 mode gives 54432 units and still fits.
    if (width > 4095 || height > 4095 || clock > 65535)
        return false;
    const auto units = std::uint16_t(std::lround(clock));
    e[at] = std::uint8_t(units & 0xFF);
    e[at + 1] = std::uint8_t(units >> 8);
    // Each 12-bit value is split: its low eight bits go in their own byte, its high four bits in a
    // nibble of a shared byte.
    e[at + 2] = std::uint8_t(width & 0xFF);
    e[at + 3] = std::uint8_t(hBlank & 0xFF);
    e[at + 4] = std::uint8_t(((width >> 8) << 4) | (hBlank >> 8));
    e[at + 5] = std::uint8_t(height & 0xFF);
    e[at + 6] = std::uint8_t(vBlank & 0xFF);
    e[at + 7] = std::uint8_t(((height >> 8) << 4) | (vBlank >> 8));
    e[at + 8] = std::uint8_t(hFront);
    e[at + 9] = std::uint8_t(hSync);
    e[at + 10] = std::uint8_t((vFront << 4) | vSync);
    // The front porch and sync values fit their low bits, so their high-bit byte stays 0; bytes 15
    // and 16 (borders) also stay 0.
    e[at + 11] = 0;
    // The image size has 12 bits per dimension too, so millimetres above 4095 are clamped.
    const int w = std::min(mmWidth, 4095), h = std::min(mmHeight, 4095);
    e[at + 12] = std::uint8_t(w & 0xFF);
    e[at + 13] = std::uint8_t(h & 0xFF);
    e[at + 14] = std::uint8_t(((w >> 8) << 4) | (h >> 8));
    e[at + 17] = 0x1E; // digital separate sync, both positive
    return true;
}

} // namespace

// Walks the values in fives; a skipped atom-0 record does not shift the records after it.
std::vector<VirtualScreenRecord> readVirtualScreenRecords(std::span<const std::uint32_t> values)
{
    std::vector<VirtualScreenRecord> list;
    for (std::size_t at = 0; at + kRecordValues <= values.size(); at += kRecordValues)
        if (values[at] != 0)
            list.push_back({values[at], values[at + 1], values[at + 2], values[at + 3], values[at + 4] != 0});
    return list;
}

Bytes virtualScreenEdid(const VirtualScreenRecord& record, const std::string& name, int width, int height,
                        int mmWidth, int mmHeight)
{
    // Starts zeroed, so every byte not set below (reserved fields, extension count, unused
    // descriptor bytes) is 0.
    Bytes e(128, 0);
    const std::uint8_t header[8] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
    std::copy(std::begin(header), std::end(header), e.begin());
    // The vendor is stored big-endian in bytes 8 and 9; product and serial are stored
    // little-endian, as EDID lays them out.
    e[8] = std::uint8_t(record.vendor >> 8);
    e[9] = std::uint8_t(record.vendor);
    e[10] = std::uint8_t(record.product);
    e[11] = std::uint8_t(record.product >> 8);
    for (int i = 0; i < 4; ++i)
        e[std::size_t(12 + i)] = std::uint8_t(record.serial >> (8 * i));
    e[16] = 0xFF; // the year below is the model year
    e[17] = 2026 - 1990;
    // Bytes 18 and 19 declare EDID version 1.4.
    e[18] = 1;
    e[19] = 4;
    e[20] = 0x80; // digital
    // Size in centimetres, rounded to nearest and clamped to one byte: 527 mm gives 53, and 2545
    // mm or more gives 255.
    e[21] = std::uint8_t(std::clamp((mmWidth + 5) / 10, 0, 255));
    e[22] = std::uint8_t(std::clamp((mmHeight + 5) / 10, 0, 255));
    e[23] = 120; // gamma 2.2
    // sRGB: Rec. 709 primaries with a D65 white point.
    const unsigned rx = tenBits(0.64), ry = tenBits(0.33), gx = tenBits(0.30), gy = tenBits(0.60);
    const unsigned bx = tenBits(0.15), by = tenBits(0.06), wx = tenBits(0.3127), wy = tenBits(0.3290);
    // Each ten-bit coordinate is split: its low two bits are packed four to a byte here, its high
    // eight bits go to bytes 27 to 34. For example, 0.64 gives 655, with low bits 3 and high byte
    // 163.
    e[25] = std::uint8_t((rx & 3) << 6 | (ry & 3) << 4 | (gx & 3) << 2 | (gy & 3));
    e[26] = std::uint8_t((bx & 3) << 6 | (by & 3) << 4 | (wx & 3) << 2 | (wy & 3));
    const unsigned high[8] = {rx, ry, gx, gy, bx, by, wx, wy};
    for (int i = 0; i < 8; ++i)
        e[std::size_t(27 + i)] = std::uint8_t(high[i] >> 2);
    for (std::size_t i = 38; i < 54; ++i)
        e[i] = 0x01; // no standard timings
    const bool timed = putTiming(e, 54, width, height, mmWidth, mmHeight);
    if (!timed)
        e[57] = 0x10; // an empty descriptor
    e[24] = timed ? 0x06 : 0x04; // sRGB default colour space; the first timing is the preferred one
    // Slot 72 carries the monitor name and slot 90 the serial as decimal text, both cut to 13
    // characters; slot 108 is marked as a dummy descriptor by byte 111.
    putDescriptor(e, 72, 0xFC, name);
    putDescriptor(e, 90, 0xFF, std::to_string(record.serial));
    e[111] = 0x10;
    // All 128 bytes must sum to 0 modulo 256. When the first 127 already do, 0x100 - 0 truncates
    // to the needed 0.
    std::uint8_t sum = 0;
    for (std::size_t i = 0; i < 127; ++i)
        sum = std::uint8_t(sum + e[i]);
    e[127] = std::uint8_t(0x100 - sum);
    return e;
}

void readVirtualScreens(xcb_connection_t* c, std::uint32_t root, std::uint32_t records, RandrSnapshot& snap)
{
    // The GetMonitors request is sent before the property read waits, so the two round trips
    // overlap.
    auto listCookie = xcb_randr_get_monitors(c, root, 0);
    const std::vector<VirtualScreenRecord> ours = recordsOn(c, root, records);
    auto list = reply(xcb_randr_get_monitors_reply(c, listCookie, nullptr));
    // These are pointers into `ours`, which outlives every use; if an atom appears in two records,
    // the later record wins.
    std::map<std::uint32_t, const VirtualScreenRecord*> byAtom;
    for (const VirtualScreenRecord& r : ours)
        byAtom[r.atom] = &r;
    std::vector<xcb_randr_monitor_info_t> found;
    eachMonitor(list.get(), [&](const xcb_randr_monitor_info_t& m) {
        // Only outputless monitors that are named in the records and have a non-zero size become
        // screens. Other monitors stay out of the snapshot.
        if (m.nOutput == 0 && byAtom.contains(m.name) && m.width > 0 && m.height > 0)
            found.push_back(m);
    });
    // All name requests go out before any reply is awaited.
    std::vector<xcb_get_atom_name_cookie_t> names;
    for (const xcb_randr_monitor_info_t& m : found)
        names.push_back(xcb_get_atom_name(c, m.name));
    for (std::size_t i = 0; i < found.size(); ++i) {
        const xcb_randr_monitor_info_t& m = found[i];
        auto named = reply(xcb_get_atom_name_reply(c, names[i], nullptr));
        // The screen's mode, CRTC and output all share this one identifier.
        const DisplayID id = virtualScreenID(m.name);
        snap.modes[id] = RandrMode{id, m.width, m.height, kVirtualScreenRate, false};
        RandrCrtc crtc;
        crtc.id = id;
        crtc.x = m.x;
        crtc.y = m.y;
        crtc.width = m.width;
        crtc.height = m.height;
        crtc.mode = id;
        crtc.outputs = {id};
        crtc.possible = {id};
        snap.crtcs[id] = crtc;
        snap.crtcOrder.push_back(id);
        RandrOutput o;
        o.id = id;
        // A failed name lookup leaves the name empty, and the EDID name descriptor then holds only
        // a line feed and spaces.
        if (named)
            o.name.assign(xcb_get_atom_name_name(named.get()), std::size_t(xcb_get_atom_name_name_length(named.get())));
        o.connected = true;
        o.crtc = id;
        o.crtcs = {id};
        o.mmWidth = int(m.width_in_millimeters);
        o.mmHeight = int(m.height_in_millimeters);
        o.modes = {id};
        o.preferred = 1;
        o.edid = virtualScreenEdid(*byAtom[m.name], o.name, m.width, m.height, o.mmWidth, o.mmHeight);
        snap.outputs.push_back(std::move(o));
    }
}

std::optional<VirtualArea> virtualScreenArea(xcb_connection_t* c, std::uint32_t root, DisplayID id)
{
    // When several matching monitors have the atom, the last one listed wins.
    std::optional<VirtualArea> area;
    auto list = monitorList(c, root);
    eachMonitor(list.get(), [&](const xcb_randr_monitor_info_t& m) {
        if (m.name == monitorAtom(id) && m.nOutput == 0 && m.width > 0 && m.height > 0)
            area = VirtualArea{m.x, m.y, m.width, m.height};
    });
    return area;
}

xcb_void_cookie_t moveVirtualScreen(xcb_connection_t* c, std::uint32_t root, std::uint32_t records,
                                    const RandrSnapshot& snap, DisplayID id, int x, int y)
{
    // Size and physical size come from the snapshot, not the server, so the snapshot must already
    // hold this screen.
    const RandrOutput* o = snap.output(id);
    const RandrCrtc* crtc = o ? snap.crtcOf(*o) : nullptr;
    xcb_randr_monitor_info_t m{};
    m.name = monitorAtom(id);
    // Positions are cast to the protocol's 16-bit fields, so callers keep x and y within that
    // range.
    m.x = std::int16_t(x);
    m.y = std::int16_t(y);
    m.width = std::uint16_t(crtc ? crtc->width : 0);
    m.height = std::uint16_t(crtc ? crtc->height : 0);
    m.width_in_millimeters = std::uint32_t(o ? o->mmWidth : 0);
    m.height_in_millimeters = std::uint32_t(o ? o->mmHeight : 0);
    // The server refuses a monitor that replaces one of its name: the old one goes first (the
    // caller holds the server). Touching the records tells the other clients.
    xcb_randr_delete_monitor(c, root, m.name);
    // Appending zero values leaves the property as it is, but the server still reports a property
    // change to clients watching the root window.
    if (records)
        xcb_change_property(c, XCB_PROP_MODE_APPEND, root, records, XCB_ATOM_CARDINAL, 32, 0, nullptr);
    return setMonitor(c, root, m);
}

bool monitorNameTaken(RandrConnection& connection, const std::string& name)
{
    // Outputs are checked in the cached snapshot first, without the lock; monitors are then listed
    // live under the lock.
    auto snap = connection.snapshot();
    if (snap)
        for (const RandrOutput& o : snap->outputs)
            if (o.name == name)
                return true;
    auto lock = connection.lock();
    xcb_connection_t* c = connection.raw();
    // only_if_exists is set: an atom that was never interned cannot name a monitor, so the answer
    // is false and no atom is created.
    auto atom = reply(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, std::uint16_t(name.size()), name.c_str()), nullptr));
    if (!atom || atom->atom == XCB_ATOM_NONE)
        return false;
    bool taken = false;
    auto list = monitorList(c, connection.root());
    eachMonitor(list.get(), [&](const xcb_randr_monitor_info_t& m) { taken = taken || m.name == atom->atom; });
    return taken;
}

bool monitorExists(RandrConnection& connection, std::uint32_t atom)
{
    auto lock = connection.lock();
    bool there = false;
    auto list = monitorList(connection.raw(), connection.root());
    eachMonitor(list.get(), [&](const xcb_randr_monitor_info_t& m) { there = there || m.name == atom; });
    return there;
}

bool addVirtualScreen(RandrConnection& connection, std::uint32_t atom, const VirtualScreenRecord& record, int width,
                      int height, int mmWidth, int mmHeight)
{
    // Invalidated first, so that placement uses the server's current state rather than a cached
    // one.
    connection.invalidate();
    auto snap = connection.snapshot();
    const std::uint32_t records = connection.virtualScreensAtom();
    // Without a snapshot or the records atom, nothing is sent and the result is false.
    if (!snap || !records)
        return false;
    bool ok = false;
    {
        auto lock = connection.lock();
        xcb_connection_t* c = connection.raw();
        const std::uint32_t root = connection.root();
        // The grab keeps other clients from changing the screen, monitors or property between
        // these reads and writes, so the rollback restores what was read.
        xcb_grab_server(c);
        const auto [was, wasHigh] = screenSizeNow(c, root);
        auto range = reply(xcb_randr_get_screen_size_range_reply(c, xcb_randr_get_screen_size_range(c, root), nullptr));
        // Beside everything shown, at the top, as a new display is placed.
        const int x = extentOf(c, root, *snap).first;
        // The screen widens to hold x + width and grows to the taller of itself and the new
        // monitor, which sits at y 0. A 1920x1080 screen with a 2560x1440 screen added at x 1920
        // becomes 4480x1440.
        const int wide = std::max(was, x + width), high = std::max(wasHigh, height);
        // Nothing is sent, and ok stays false, when the range or current size is unreadable, or
        // the new right edge exceeds the server's maximum or the signed 16-bit coordinate limit.
        if (range && was > 0 && x + width <= range->max_width && high <= range->max_height && x + width <= 32767) {
            // No resize is sent when the screen is already large enough.
            ok = (wide == was && high == wasHigh) || requestSucceeded(c, resizeScreen(c, root, wide, high));
            xcb_randr_monitor_info_t m{};
            m.name = atom;
            m.x = std::int16_t(x);
            m.width = std::uint16_t(width);
            m.height = std::uint16_t(height);
            m.width_in_millimeters = std::uint32_t(mmWidth);
            m.height_in_millimeters = std::uint32_t(mmHeight);
            // Each step runs only if the steps before it succeeded, and each waits for the
            // server's verdict.
            ok = ok && requestSucceeded(c, setMonitor(c, root, m));
            const std::vector<std::uint32_t> values = valuesOf(record);
            ok = ok
                && requestSucceeded(c, xcb_change_property_checked(c, XCB_PROP_MODE_APPEND, root, records, XCB_ATOM_CARDINAL, 32,
                                                            std::uint32_t(values.size()), values.data()));
            // Rollback undoes the monitor, any record with this atom and the grown size, ignoring
            // errors from these requests.
            if (!ok) {
                // Nothing stays of a refused screen.
                xcb_randr_delete_monitor(c, root, atom);
                std::vector<VirtualScreenRecord> kept = recordsOn(c, root, records);
                std::erase_if(kept, [&](const VirtualScreenRecord& r) { return r.atom == atom; });
                writeRecords(c, root, records, kept);
                if (wide != was || high != wasHigh)
                    std::free(xcb_request_check(c, resizeScreen(c, root, was, wasHigh)));
            }
        }
        xcb_ungrab_server(c);
        // Waits until the server has processed the ungrab before the lock is released.
        roundTrip(c);
    }
    // Invalidated again, so the next snapshot shows the new screen.
    connection.invalidate();
    return ok;
}

void removeVirtualScreen(RandrConnection& connection, std::uint32_t atom)
{
    // Works in two phases: first the monitor and records go under one grab; then the screen
    // shrinks under a second grab, using a snapshot read after the first.
    const std::uint32_t records = connection.virtualScreensAtom();
    {
        auto lock = connection.lock();
        xcb_connection_t* c = connection.raw();
        const std::uint32_t root = connection.root();
        xcb_grab_server(c);
        // The error is discarded, so removing a monitor that is already gone still prunes the
        // records and shrinks the screen.
        std::free(xcb_request_check(c, xcb_randr_delete_monitor_checked(c, root, atom)));
        if (records) {
            // Records of monitors gone meanwhile go too.
            std::vector<VirtualScreenRecord> kept = recordsOn(c, root, records);
            auto list = monitorList(c, root);
            std::erase_if(kept, [&](const VirtualScreenRecord& r) {
                bool there = false;
                eachMonitor(list.get(), [&](const xcb_randr_monitor_info_t& m) { there = there || m.name == r.atom; });
                // A record goes when it names this atom or names no current monitor of any kind.
                return r.atom == atom || !there;
            });
            writeRecords(c, root, records, kept);
        }
        xcb_ungrab_server(c);
        roundTrip(c);
    }
    // The snapshot read after invalidating no longer holds the removed screen, so extentOf leaves
    // its area out.
    connection.invalidate();
    auto snap = connection.snapshot();
    if (!snap)
        return;
    auto lock = connection.lock();
    xcb_connection_t* c = connection.raw();
    const std::uint32_t root = connection.root();
    xcb_grab_server(c);
    const auto [right, bottom] = extentOf(c, root, *snap);
    const auto [wide, high] = screenSizeNow(c, root);
    auto range = reply(xcb_randr_get_screen_size_range_reply(c, xcb_randr_get_screen_size_range(c, root), nullptr));
    // With nothing shown (an extent of 0), the size is left alone.
    if (range && right > 0 && bottom > 0) {
        // The screen only shrinks, never below the server's minimum: a 4480x1440 screen whose
        // remaining extent is 1920x1080 becomes 1920x1080.
        const int width = std::min(wide, std::max<int>(right, range->min_width));
        const int height = std::min(high, std::max<int>(bottom, range->min_height));
        // A CRTC that another client moved out meanwhile makes the server refuse: the size stays.
        if (width != wide || height != high)
            std::free(xcb_request_check(c, resizeScreen(c, root, width, height)));
    }
    xcb_ungrab_server(c);
    roundTrip(c);
    lock.unlock();
    connection.invalidate();
}

} // namespace vantile::platform::x11

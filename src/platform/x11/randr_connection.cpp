/*
 * Opens an X connection that has RandR 1.2 or later and keeps a picture of its screen
 * configuration: modes, outputs with their EDID and mirror mark, CRTCs with gamma sizes, the
 * primary output and, from RandR 1.5, the virtual screens' records. open checks the server,
 * subscribes to configuration notices and interns the property atoms. snapshot then hands out a
 * shared, read-only picture that fetch builds, cached until a notice or invalidate drops it. A
 * mutex guards the cache, so snapshot, invalidate and hold may be called from different threads.
 * The object owns the connection and disconnects it when destroyed.
 */
#include "platform/x11/randr_connection.h"

#include "platform/x11/x11_virtual_screens.h"
#include "platform/x11/xcb_support.h"

#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace vantile::platform::x11 {

// On any failure it returns nullptr and, where error is given, a message naming the display; once
// every check passes, the returned object owns the connection.
std::unique_ptr<RandrConnection> RandrConnection::open(const std::string& display, std::string* error)
{
    // Only for messages: an empty name falls back to the DISPLAY variable, while connectDisplay
    // still gets the name as given.
    const std::string shown = display.empty() ? (std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "") : display;
    int screenNumber = 0;
    Connection owned = connectDisplay(display, &screenNumber);
    if (!owned) {
        if (error)
            *error = "No X server answers at DISPLAY \"" + shown + "\".";
        return nullptr;
    }
    xcb_connection_t* c = owned.get();
    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c, &xcb_randr_id);
    // The version request is sent only where the extension is present; otherwise reply wraps null
    // and the check below fails.
    auto version = reply(ext && ext->present
                             ? xcb_randr_query_version_reply(c, xcb_randr_query_version(c, 1, 5), nullptr)
                             : nullptr);
    // Asking for 1.5 gets at most what the server has: a server with 1.1 is refused here, while
    // 1.2 to 1.4 works but without virtual screens.
    if (!version || version->major_version < 1 || (version->major_version == 1 && version->minor_version < 2)) {
        if (error)
            *error = "The X server at DISPLAY \"" + shown + "\" has no RandR 1.2, which Vantile needs to configure displays.";
        return nullptr;
    }
    const xcb_screen_t* screen = screenOf(c, screenNumber);
    if (!screen) {
        if (error)
            *error = "The X server at DISPLAY \"" + shown + "\" has no such screen.";
        return nullptr;
    }
    const std::uint32_t root = screen->root;
    // One probe when connecting, as a desktop does at start; afterwards the server keeps its
    // picture current by itself (hot plugging) and reading it needs no probe.
    std::free(xcb_randr_get_screen_resources_reply(c, xcb_randr_get_screen_resources(c, root), nullptr));
    // Notices of every change of the screen's configuration, so that a cached picture of it
    // is dropped in time.
    xcb_randr_select_input(c, root,
                           XCB_RANDR_NOTIFY_MASK_SCREEN_CHANGE | XCB_RANDR_NOTIFY_MASK_CRTC_CHANGE
                               | XCB_RANDR_NOTIFY_MASK_OUTPUT_CHANGE | XCB_RANDR_NOTIFY_MASK_OUTPUT_PROPERTY);
    // ext is not null here, since without it there would be no version reply; its first event
    // numbers the RandR notices that snapshot recognizes.
    std::unique_ptr<RandrConnection> connection(new RandrConnection(owned.release(), root, ext->first_event));
    // All three intern requests go out before any reply is read; with only-if-exists 0 the server
    // creates a missing atom, so a reply names it even where no output carries the property yet.
    auto edidCookie = xcb_intern_atom(c, 0, 4, "EDID");
    auto markCookie = xcb_intern_atom(c, 0, std::uint16_t(std::strlen(kMirrorMark)), kMirrorMark);
    // Monitors, and with them the virtual screens, need 1.5; a major version above 1 counts as
    // well.
    const bool monitors = version->major_version > 1 || version->minor_version >= 5;
    auto virtualCookie = xcb_intern_atom(c, 0, std::uint16_t(std::strlen(kVirtualScreensProperty)), kVirtualScreensProperty);
    auto atom = reply(xcb_intern_atom_reply(c, edidCookie, nullptr));
    if (atom)
        connection->edidAtom_ = atom->atom;
    auto mark = reply(xcb_intern_atom_reply(c, markCookie, nullptr));
    if (mark)
        connection->markAtom_ = mark->atom;
    auto records = reply(xcb_intern_atom_reply(c, virtualCookie, nullptr));
    // Without 1.5 virtualAtom_ stays unset, so fetch reads no records and snapshot watches none.
    if (records && monitors) {
        connection->virtualAtom_ = records->atom;
        // RandR tells nobody of its monitors; every change of a virtual screen rewrites its
        // records, which the root window does tell.
        const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &mask);
    }
    return connection;
}

// Opens a connection only to test it; the object, and with it the connection, is destroyed at
// once.
bool reachable(const std::string& display, std::string* error)
{
    return RandrConnection::open(display, error) != nullptr;
}

RandrConnection::RandrConnection(xcb_connection_t* connection, std::uint32_t root, std::uint8_t eventBase)
    : connection_(connection)
    , root_(root)
    , eventBase_(eventBase)
{
}

RandrConnection::~RandrConnection()
{
    xcb_disconnect(connection_);
}

// The next snapshot reads a new picture whatever notices came.
void RandrConnection::invalidate()
{
    std::lock_guard guard(mutex_);
    cached_.reset();
}

// Once held, a cached picture is returned as it is, with no notices read; invalidate still drops
// it, and then one new picture is read and kept.
void RandrConnection::hold()
{
    std::lock_guard guard(mutex_);
    held_ = true;
}

std::shared_ptr<const RandrSnapshot> RandrConnection::snapshot()
{
    std::lock_guard guard(mutex_);
    // A broken connection gives no picture, though the cached one is not dropped.
    if (xcb_connection_has_error(connection_))
        return nullptr;
    if (held_ && cached_)
        return cached_;
    // The reply comes after every notice the server sent before it. Without a picture there is
    // none to drop: the one read now is current.
    if (cached_)
        std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
        // The high bit only marks an event sent by another client; masking it lets such events
        // count too. Every queued event is taken and freed here, those of other kinds as well.
        const std::uint8_t type = event->response_type & 0x7F;
        // RandR's own notices: the screen change, and the one notify number shared by CRTC, output
        // and property changes.
        if (type == eventBase_ + XCB_RANDR_SCREEN_CHANGE_NOTIFY || type == eventBase_ + XCB_RANDR_NOTIFY)
            cached_.reset();
        if (type == XCB_PROPERTY_NOTIFY && reinterpret_cast<xcb_property_notify_event_t*>(event)->atom == virtualAtom_)
            cached_.reset();
        std::free(event);
    }
    // fetch may fail; then nothing is cached and the next call tries again.
    if (!cached_)
        cached_ = fetch();
    return cached_;
}

// Reads the current resources without a probe; the output and CRTC requests carry the resources'
// config timestamp, which the picture keeps too.
std::shared_ptr<const RandrSnapshot> RandrConnection::fetch()
{
    xcb_connection_t* c = connection_;
    auto res = reply(
        xcb_randr_get_screen_resources_current_reply(c, xcb_randr_get_screen_resources_current(c, root_), nullptr));
    if (!res)
        return nullptr;
    auto snap = std::make_shared<RandrSnapshot>();
    snap->root = root_;
    const xcb_timestamp_t stamp = res->config_timestamp;
    snap->configTimestamp = stamp;

    // Modes are keyed by id; the rate is derived by modeRate from dot clock, totals and flags.
    const xcb_randr_mode_info_t* modeInfo = xcb_randr_get_screen_resources_current_modes(res.get());
    for (int i = 0; i < xcb_randr_get_screen_resources_current_modes_length(res.get()); ++i) {
        const xcb_randr_mode_info_t& m = modeInfo[i];
        RandrMode mode;
        mode.id = m.id;
        mode.width = m.width;
        mode.height = m.height;
        mode.rate = modeRate(m.dot_clock, m.htotal, m.vtotal, m.mode_flags);
        mode.interlaced = (m.mode_flags & XCB_RANDR_MODE_FLAG_INTERLACE) != 0;
        snap->modes[m.id] = mode;
    }

    // Every request first, then every reply: two round trips in all.
    const xcb_randr_output_t* outputs = xcb_randr_get_screen_resources_current_outputs(res.get());
    const int outputCount = xcb_randr_get_screen_resources_current_outputs_length(res.get());
    const xcb_randr_crtc_t* crtcs = xcb_randr_get_screen_resources_current_crtcs(res.get());
    const int crtcCount = xcb_randr_get_screen_resources_current_crtcs_length(res.get());
    std::vector<xcb_randr_get_output_info_cookie_t> infoCookies;
    std::vector<xcb_randr_get_output_property_cookie_t> edidCookies;
    std::vector<xcb_randr_get_output_property_cookie_t> markCookies;
    for (int i = 0; i < outputCount; ++i) {
        infoCookies.push_back(xcb_randr_get_output_info(c, outputs[i], stamp));
        // EDID is asked for as up to 256 four-byte units, so up to 1024 bytes, of any type; the
        // mark as two CARDINALs.
        if (edidAtom_)
            edidCookies.push_back(
                xcb_randr_get_output_property(c, outputs[i], edidAtom_, XCB_GET_PROPERTY_TYPE_ANY, 0, 256, 0, 0));
        if (markAtom_)
            markCookies.push_back(
                xcb_randr_get_output_property(c, outputs[i], markAtom_, XCB_ATOM_CARDINAL, 0, 2, 0, 0));
    }
    std::vector<xcb_randr_get_crtc_info_cookie_t> crtcCookies;
    std::vector<xcb_randr_get_crtc_gamma_size_cookie_t> gammaCookies;
    for (int i = 0; i < crtcCount; ++i) {
        crtcCookies.push_back(xcb_randr_get_crtc_info(c, crtcs[i], stamp));
        gammaCookies.push_back(xcb_randr_get_crtc_gamma_size(c, crtcs[i]));
    }
    xcb_randr_get_output_primary_cookie_t primaryCookie = xcb_randr_get_output_primary(c, root_);

    // Each output's three replies are read before an output without info is skipped, so no cookie
    // is left unanswered.
    for (int i = 0; i < outputCount; ++i) {
        auto info = reply(xcb_randr_get_output_info_reply(c, infoCookies[std::size_t(i)], nullptr));
        auto edid = reply(edidAtom_ ? xcb_randr_get_output_property_reply(c, edidCookies[std::size_t(i)], nullptr) : nullptr);
        auto mark = reply(markAtom_ ? xcb_randr_get_output_property_reply(c, markCookies[std::size_t(i)], nullptr) : nullptr);
        if (!info)
            continue;
        RandrOutput o;
        o.id = outputs[i];
        // The name is not terminated, so it is copied by its length.
        o.name.assign(reinterpret_cast<const char*>(xcb_randr_get_output_info_name(info.get())),
                      std::size_t(xcb_randr_get_output_info_name_length(info.get())));
        o.connected = info->connection == XCB_RANDR_CONNECTION_CONNECTED;
        o.crtc = info->crtc;
        o.mmWidth = int(info->mm_width);
        o.mmHeight = int(info->mm_height);
        const xcb_randr_crtc_t* possible = xcb_randr_get_output_info_crtcs(info.get());
        o.crtcs.assign(possible, possible + xcb_randr_get_output_info_crtcs_length(info.get()));
        const xcb_randr_mode_t* modes = xcb_randr_get_output_info_modes(info.get());
        o.modes.assign(modes, modes + xcb_randr_get_output_info_modes_length(info.get()));
        o.preferred = info->num_preferred;
        // Only an 8-bit property is kept as EDID; any other format leaves it empty.
        if (edid && edid->format == 8) {
            const std::uint8_t* bytes = xcb_randr_get_output_property_data(edid.get());
            o.edid.assign(bytes, bytes + xcb_randr_get_output_property_data_length(edid.get()));
        }
        // A mark counts only as exactly two 32-bit CARDINALs in 8 bytes, copied out into two
        // words.
        if (mark && mark->format == 32 && mark->type == XCB_ATOM_CARDINAL && mark->num_items == 2
            && xcb_randr_get_output_property_data_length(mark.get()) == 8) {
            std::uint32_t values[2];
            std::memcpy(values, xcb_randr_get_output_property_data(mark.get()), sizeof values);
            o.mirrorMark = MirrorMark{values[0], values[1]};
        }
        snap->outputs.push_back(std::move(o));
    }
    // A CRTC without info is left out of both crtcs and crtcOrder; crtcOrder keeps the server's
    // order of those kept.
    for (int i = 0; i < crtcCount; ++i) {
        auto info = reply(xcb_randr_get_crtc_info_reply(c, crtcCookies[std::size_t(i)], nullptr));
        auto gamma = reply(xcb_randr_get_crtc_gamma_size_reply(c, gammaCookies[std::size_t(i)], nullptr));
        if (!info)
            continue;
        RandrCrtc crtc;
        crtc.id = crtcs[i];
        crtc.x = info->x;
        crtc.y = info->y;
        crtc.width = info->width;
        crtc.height = info->height;
        crtc.mode = info->mode;
        crtc.rotation = info->rotation;
        crtc.rotations = info->rotations;
        const xcb_randr_output_t* driven = xcb_randr_get_crtc_info_outputs(info.get());
        crtc.outputs.assign(driven, driven + xcb_randr_get_crtc_info_outputs_length(info.get()));
        const xcb_randr_output_t* possible = xcb_randr_get_crtc_info_possible(info.get());
        crtc.possible.assign(possible, possible + xcb_randr_get_crtc_info_possible_length(info.get()));
        // Zero when the gamma size request had no reply.
        crtc.gammaSize = gamma ? gamma->size : 0;
        snap->crtcs[crtc.id] = std::move(crtc);
        snap->crtcOrder.push_back(crtcs[i]);
    }
    auto primary = reply(xcb_randr_get_output_primary_reply(c, primaryCookie, nullptr));
    // 0 when the primary request had no reply.
    snap->primary = primary ? primary->output : 0;
    // Virtual screens are read only where open set the atom, that is on 1.5 servers.
    if (virtualAtom_)
        readVirtualScreens(c, root_, virtualAtom_, *snap);
    return snap;
}

} // namespace vantile::platform::x11

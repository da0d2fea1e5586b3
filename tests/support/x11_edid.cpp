/*
 * Test helpers that talk to an X server through XCB and RandR. One writes raw bytes into an
 * output's EDID property; the other finds an output's id from its name. Each call opens its own
 * connection and closes it before returning. Without VANTILE_HAVE_X11_PLATFORM both are stubs that
 * report failure, as false and 0.
 */
#include "support/x11_edid.h"

#ifdef VANTILE_HAVE_X11_PLATFORM
#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#endif

namespace vantile::test {

#ifdef VANTILE_HAVE_X11_PLATFORM

namespace {

// Owns one XCB connection for its scope. xcb_connect returns a connection object even when it
// fails, and ok() detects that case through xcb_connection_has_error.
struct Connection {
    xcb_connection_t* c;
    explicit Connection(const std::string& display) : c(xcb_connect(display.c_str(), nullptr)) { }
    ~Connection() { xcb_disconnect(c); }
    bool ok() const { return c && !xcb_connection_has_error(c); }
};

// XCB replies are allocated with malloc and must be freed by the caller. Each one is held in a
// unique_ptr whose deleter is std::free.
template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

} // namespace

bool setOutputEdid(const std::string& display, std::uint32_t output, const platform::Bytes& edid)
{
    Connection x(display);
    if (!x.ok())
        return false;
    // With only_if_exists set to 0, the atom is created if it is missing. The length 4 is the
    // number of characters in the name.
    Reply<xcb_intern_atom_reply_t> atom(xcb_intern_atom_reply(x.c, xcb_intern_atom(x.c, 0, 4, "EDID"), nullptr), &std::free);
    if (!atom)
        return false;
    // Format 8, with the byte count as the element count, stores the EDID as 8-bit items and
    // replaces any earlier value.
    xcb_randr_change_output_property(x.c, output, atom->atom, XCB_ATOM_INTEGER, 8, XCB_PROP_MODE_REPLACE,
                                     std::uint32_t(edid.size()), edid.data());
    // A round trip, so the property is set when this returns.
    Reply<xcb_get_input_focus_reply_t> sync(xcb_get_input_focus_reply(x.c, xcb_get_input_focus(x.c), nullptr), &std::free);
    // The property change itself is not checked; only a reply to the following round trip counts
    // as success.
    return bool(sync);
}

std::uint32_t outputNamed(const std::string& display, const std::string& name)
{
    Connection x(display);
    if (!x.ok())
        return 0;
    // Only the first screen's root window is used to look up outputs.
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(x.c)).data;
    // The "current" request returns the resources the server already knows, without probing the
    // outputs again.
    Reply<xcb_randr_get_screen_resources_current_reply_t> resources(
        xcb_randr_get_screen_resources_current_reply(x.c, xcb_randr_get_screen_resources_current(x.c, screen->root), nullptr),
        &std::free);
    if (!resources)
        return 0;
    const xcb_randr_output_t* outputs = xcb_randr_get_screen_resources_current_outputs(resources.get());
    const int count = xcb_randr_get_screen_resources_current_outputs_length(resources.get());
    for (int i = 0; i < count; ++i) {
        Reply<xcb_randr_get_output_info_reply_t> info(
            xcb_randr_get_output_info_reply(x.c, xcb_randr_get_output_info(x.c, outputs[i], resources->config_timestamp), nullptr),
            &std::free);
        if (!info)
            continue;
        const auto* text = reinterpret_cast<const char*>(xcb_randr_get_output_info_name(info.get()));
        // RandR output names are not NUL-terminated, so each name is built from its reported
        // length before it is compared.
        if (std::string(text, std::size_t(xcb_randr_get_output_info_name_length(info.get()))) == name)
            return outputs[i];
    }
    // 0 also covers an unreadable resource list, and outputs whose info could not be read are
    // skipped.
    return 0;
}

#else

bool setOutputEdid(const std::string&, std::uint32_t, const platform::Bytes&) { return false; }
std::uint32_t outputNamed(const std::string&, const std::string&) { return 0; }

#endif

} // namespace vantile::test

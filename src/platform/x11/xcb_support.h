#pragma once

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <string>

// What every XCB client of ours repeats: replies the caller frees, and a connection with the
// screen its display names. Header-only, so that the desktop shell can use it without the
// X11 platform's libraries.
namespace vantile::platform::x11 {

struct FreeReply {
    void operator()(void* p) const { std::free(p); }
};

// A reply (or an error) from the X server, freed when it goes.
template <typename T>
using Reply = std::unique_ptr<T, FreeReply>;

template <typename T>
Reply<T> reply(T* p)
{
    return Reply<T>(p);
}

struct Disconnect {
    void operator()(xcb_connection_t* c) const { xcb_disconnect(c); }
};

// An open connection to an X server, closed when it goes.
using Connection = std::unique_ptr<xcb_connection_t, Disconnect>;

// Connects to the X server at `display` (empty: DISPLAY); none where no server answers there.
// `screenNumber` receives the screen the display names.
inline Connection connectDisplay(const std::string& display, int* screenNumber)
{
    xcb_connection_t* c = xcb_connect(display.empty() ? nullptr : display.c_str(), screenNumber);
    if (c && xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        c = nullptr;
    }
    return Connection(c);
}

// The screen numbered `number` of the connection's server, or null where it has none.
inline xcb_screen_t* screenOf(xcb_connection_t* c, int number)
{
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < number && it.rem; ++i)
        xcb_screen_next(&it);
    return it.rem ? it.data : nullptr;
}

} // namespace vantile::platform::x11

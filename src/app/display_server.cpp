/*
 * Decides before the GUI starts whether a display server can be reached, from environment
 * variables and short test connections. The QT_QPA_PLATFORM list is read first; only if each of
 * its platforms is xcb or a wayland one are the X server in DISPLAY and then the Wayland socket
 * tried.
 */
#include "app/display_server.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#ifdef VANTILE_HAVE_XCB
#include <xcb/xcb.h>
#endif

namespace vantile {
namespace {

std::string environment(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

// Whether every Qt platform the variable lists needs an X server or a Wayland compositor.
bool needsDisplayServer(std::string_view platforms)
{
    // An unset or empty variable counts as needing a display server.
    if (platforms.empty())
        return true;
    while (!platforms.empty()) {
        const std::size_t end = platforms.find(';');
        std::string_view entry = platforms.substr(0, end);
        entry = entry.substr(0, entry.find(':')); // options follow the name
        // "offscreen;xcb" returns false at its first entry; "wayland-egl;xcb:opt" passes both
        // entries.
        if (entry != "xcb" && entry.substr(0, 7) != "wayland")
            return false;
        platforms = end == std::string_view::npos ? std::string_view() : platforms.substr(end + 1);
    }
    return true;
}

bool xServerAnswers(const std::string& display)
{
    if (display.empty())
        return false;
#ifdef VANTILE_HAVE_XCB
    xcb_connection_t* connection = xcb_connect(display.c_str(), nullptr);
    const bool answered = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    return answered;
#else
    // Without xcb support a set DISPLAY is taken as reachable untested.
    return true;
#endif
}

bool compositorAnswers()
{
    // A compositor that started the application hands it a connected socket.
    if (!environment("WAYLAND_SOCKET").empty())
        return true;
    const std::string name = environment("WAYLAND_DISPLAY");
    if (name.empty())
        return false;
    // A relative name resolves under XDG_RUNTIME_DIR: "wayland-0" becomes that directory plus
    // "/wayland-0".
    const std::string path = name[0] == '/' ? name : environment("XDG_RUNTIME_DIR") + "/" + name;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path and its terminator must fit in sun_path.
    if (path.size() >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    // Only a listening compositor accepts; the socket is closed right after the test.
    const bool answered = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return answered;
}

} // namespace

bool displayServerReachable()
{
    if (!needsDisplayServer(environment("QT_QPA_PLATFORM")))
        return true;
    return xServerAnswers(environment("DISPLAY")) || compositorAnswers();
}

} // namespace vantile

/*
 * Runs the guardian process. It opens its own RandR connection to the guarded display and
 * registers holdings for monitors, outputs and gamma ramps with the shared guardian core. It then
 * serves the application's socket on standard input while also watching the X connection's
 * descriptor. handleGuardian decides from argv whether this process is a guardian at all.
 */
#include "platform/x11/x11_guardian.h"

#include "platform/guardian_core.h"

#include "platform/x11/randr_connection.h"
#include "platform/x11/x11_configurator.h"
#include "platform/x11/x11_held_outputs.h"
#include "platform/x11/x11_held_monitors.h"
#include "platform/x11/x11_held_ramps.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <utility>
#include <unistd.h>

namespace vantile::platform::x11 {
namespace {

constexpr int kChannel = STDIN_FILENO;

int runGuardian(const std::string& display)
{
    auto connection = RandrConnection::open(display, nullptr);
    if (!connection)
        return 1;
    X11Configurator configurator(*connection, display);
    X11HeldOutputs outputs(*connection, configurator);
    X11HeldRamps ramps(*connection);
    X11HeldMonitors monitors(*connection);
    GuardianCore core;
    // Virtual screens first: the outputs' restore then lays out the screen without them.
    core.guard(kMonitorKind, monitors, false);
    core.guard("", outputs, true);
    core.guard("-ramp", ramps, false);
    // Drops the server's notices that woke us; false when the server is gone.
    auto serverAlive = [&] {
        {
            auto lock = connection->lock();
            // Events are drained only so the descriptor stops reading as ready; their content is
            // not needed, because invalidate makes the next snapshot read the server again.
            while (xcb_generic_event_t* event = xcb_poll_for_event(connection->raw()))
                std::free(event);
            if (xcb_connection_has_error(connection->raw()))
                return false;
        }
        connection->invalidate();
        return true;
    };
    return core.serve(kChannel, xcb_get_file_descriptor(connection->raw()), serverAlive);
}

} // namespace

bool handleGuardian(int argc, char** argv, int* status)
{
    if (argc < 2 || std::strcmp(argv[1], kGuardianFlag) != 0)
        return false;
    *status = argc == 3 ? runGuardian(argv[2]) : 1;
    return true;
}

std::string guardedDisplay(const std::string& display)
{
    // An empty name falls back to DISPLAY; when DISPLAY is unset too, the empty name is returned.
    if (display.empty())
        if (const char* environment = std::getenv("DISPLAY"))
            return environment;
    return display;
}

} // namespace vantile::platform::x11

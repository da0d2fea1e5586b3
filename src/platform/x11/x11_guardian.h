#pragma once

#include "platform/display_services.h"
#include "platform/guardian_core.h"

#include <string>

namespace vantile::platform::x11 {

// X11 keeps every change after the client that made it has gone, so changes made for the
// application only are undone by a guardian: the program itself, started with this flag and
// the X display name (`vantile --guardian :0`), a socket to the application as its standard
// input. It holds exactly the application-only changes in force: for each output they changed,
// what it showed right before the first of them, and for each CRTC the gamma ramps it had
// before the application's first install. When the socket closes (however the application
// ended, SIGKILL included) it restores what it still holds, the outputs as one update that
// moves no other output, and exits.
inline constexpr char kGuardianFlag[] = "--guardian";

// Runs the guardian when the arguments ask for it; answers whether they did, with the exit
// status in `status`.
bool handleGuardian(int argc, char** argv, int* status);

// The talk with the guardian is the shared one (platform/guardian_core.h, the application's end
// in platform/desktop/guardian_link.h), with "settle" for outputs and the kind "-ramp" for the
// gamma ramps of a CRTC ("hold-ramp <crtc>", "release-ramp <crtc>") and the kind "-monitor" for
// a virtual screen's monitor by its name atom ("hold-monitor <atom>" before it is made,
// "release-monitor <atom>" once it has gone).
inline constexpr char kRampKind[] = "-ramp";
inline constexpr char kMonitorKind[] = "-monitor";

// The X display a guardian of the given display guards: the environment's DISPLAY when empty.
std::string guardedDisplay(const std::string& display);

} // namespace vantile::platform::x11

#pragma once

#include "platform/guardian_core.h"

namespace vantile::platform::gnome {

// GNOME keeps a configuration after the client that applied it has gone, so changes made for
// the application only are undone by a guardian: the program itself, started with this flag and
// the bus address (`vantile --gnome-guardian ADDRESS`, empty for the session bus), a socket to
// the application as its standard input. Told before each change, it records what the named
// monitors show right before it; told after, what the change made them show. A keep, or a
// revert that brings a monitor back to what it held, releases it. When the socket closes
// (however the application ended, SIGKILL included) it puts back, in one configuration, what
// the application's changes still show, and nothing another program changed since; then exits.
inline constexpr char kGuardianFlag[] = "--gnome-guardian";

// Runs the guardian when the arguments ask for it; answers whether they did, with the exit
// status in `status`.
bool handleGuardian(int argc, char** argv, int* status);

// The talk with the guardian is the shared one (platform/guardian_core.h), with "settle", which
// also notes what the application's change made a monitor show; the application's end is
// platform/desktop/guardian_link.h.

} // namespace vantile::platform::gnome

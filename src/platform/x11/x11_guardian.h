#pragma once

#include "platform/display_services.h"
#include "platform/guardian_channel.h"
#include "platform/guardian_core.h"

#include <mutex>
#include <set>
#include <string>
#include <vector>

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

// The talk with the guardian is the shared one (platform/guardian_core.h), with "settle" for
// outputs, the kind "-ramp" for the gamma ramps of a CRTC ("hold-ramp <crtc>",
// "release-ramp <crtc>") and the kind "-monitor" for a virtual screen's monitor by its name
// atom ("hold-monitor <atom>" before it is made, "release-monitor <atom>" once it has gone).

// The application's side: starts the guardian on first need and keeps it for the life of the
// process; the guardian restores what it holds once this side is gone.
class GuardianLink {
public:
    // `display` as given to the platform: the environment's DISPLAY when empty.
    explicit GuardianLink(const std::string& display);
    GuardianLink(const GuardianLink&) = delete;
    GuardianLink& operator=(const GuardianLink&) = delete;

    // Before an application-only change of `displays`: makes sure the guardian holds each (a
    // display held already keeps the older state); false when no guardian does. The displays
    // of one change are one holding, joined with any older holding they share a display with.
    bool hold(const std::vector<DisplayID>& displays);
    // A kept change: every holding that shares a display with `displays` is released, and its
    // displays' present state stays when the application ends.
    void release(const std::vector<DisplayID>& displays);
    // After any change of the application's: displays that show again what is held for them
    // are released.
    void settle();
    // The same for the gamma ramps of a CRTC.
    bool holdRamps(std::uint32_t crtc);
    void releaseRamps(std::uint32_t crtc);
    // The same for a virtual screen's monitor.
    bool holdMonitor(std::uint32_t atom);
    void releaseMonitor(std::uint32_t atom);

private:
    bool hold(const char* verb, std::uint32_t id, std::set<std::uint32_t>& held);
    void release(const char* verb, std::uint32_t id, std::set<std::uint32_t>& held);
    bool ask(const char* verb, std::uint32_t id);
    void lose();

    std::mutex mutex_;
    GuardianChannel channel_;
    std::set<DisplayID> held_;
    // The displays of the changes held, a set per change; together they are held_.
    std::vector<std::set<DisplayID>> holdings_;
    std::set<std::uint32_t> heldRamps_;
    std::set<std::uint32_t> heldMonitors_;
};

} // namespace vantile::platform::x11

#pragma once

#include "platform/display_services.h"
#include "platform/guardian_channel.h"
#include "platform/guardian_core.h"

#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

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
// also notes what the application's change made a monitor show.

// The application's side: starts the guardian on first need and keeps it for the life of the
// process.
class GuardianLink {
public:
    explicit GuardianLink(const std::string& address) : channel_(kGuardianFlag, address) { }
    GuardianLink(const GuardianLink&) = delete;
    GuardianLink& operator=(const GuardianLink&) = delete;

    // Makes sure the guardian holds every one of `displays`; false when no guardian does.
    bool hold(const std::vector<DisplayID>& displays);
    // The application's change of `displays` shows now: those that show again what is held for
    // them are held no more.
    void settle(const std::vector<DisplayID>& displays);
    // The present state of `displays` is kept when the application ends.
    void release(const std::vector<DisplayID>& displays);

private:
    // The answer; none when the guardian is lost.
    std::optional<char> ask(const char* verb, DisplayID id);
    void lose();

    std::mutex mutex_;
    GuardianChannel channel_;
    std::set<DisplayID> held_;
};

} // namespace vantile::platform::gnome

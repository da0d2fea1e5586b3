#pragma once

#include "platform/display_services.h"
#include "platform/local_process.h"

#include <memory>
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

// Talk with the guardian, one line a request, one byte an answer:
//   guardian: 'R' once it reaches the service
//   "hold <display>"    record what it shows now, unless it is held already
//   "done <display>"    the application's change shows: record what it shows now
//   "release <display>" forget it: its present state stays when the application ends
//   answers: 'y' done, 'n' refused, 'f' (to "done") the change brought it back to what it held,
//   so it is held no more
namespace guardian {
inline constexpr char kReady = 'R';
inline constexpr char kYes = 'y';
inline constexpr char kNo = 'n';
inline constexpr char kFreed = 'f';
inline constexpr std::size_t kLineLimit = 64;
} // namespace guardian

// The application's side: starts the guardian on first need and keeps it for the life of the
// process.
class GuardianLink {
public:
    explicit GuardianLink(std::string address) : address_(std::move(address)) { }
    ~GuardianLink();
    GuardianLink(const GuardianLink&) = delete;
    GuardianLink& operator=(const GuardianLink&) = delete;

    // Makes sure the guardian holds every one of `displays`; false when no guardian does.
    bool hold(const std::vector<DisplayID>& displays);
    // The application's change of `displays` shows now.
    void done(const std::vector<DisplayID>& displays);
    // The present state of `displays` is kept when the application ends.
    void release(const std::vector<DisplayID>& displays);

private:
    bool start();
    // The answer; none when the guardian is lost.
    std::optional<char> ask(const char* verb, DisplayID id);
    void lose();

    std::mutex mutex_;
    const std::string address_;
    OwnedFd socket_;
    std::unique_ptr<ChildProcess> child_;
    std::set<DisplayID> held_;
    bool lost_ = false;
};

} // namespace vantile::platform::gnome

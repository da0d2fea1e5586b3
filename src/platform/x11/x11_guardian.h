#pragma once

#include "platform/display_services.h"
#include "platform/local_process.h"

#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace vantile::platform::x11 {

// X11 keeps every change after the client that made it has gone, so changes made for the
// application only are undone by a guardian: the program itself, started with this flag and
// the X display name (`vantile --guardian :0`), a socket to the application as its standard
// input. It holds the state the application's displays had before their first such change, and
// the gamma ramps of CRTCs before the application's first install, and when the socket closes
// (however the application ended, SIGKILL included) restores them, the displays as one update,
// and exits.
inline constexpr char kGuardianFlag[] = "--guardian";

// Runs the guardian when the arguments ask for it; answers whether they did, with the exit
// status in `status`.
bool handleGuardian(int argc, char** argv, int* status);

// Talk with the guardian, one line a request, one byte an answer:
//   guardian: 'R' once it reaches the X server
//   "hold <output>"    hold what the output shows now, unless it is held already
//   "release <output>" forget it: its present state stays when the application ends
//   "hold-ramp <crtc>", "release-ramp <crtc>"  the same for the gamma ramps of a CRTC
//   answers: 'y' done, 'n' refused
namespace guardian {
inline constexpr char kReady = 'R';
inline constexpr char kYes = 'y';
inline constexpr char kNo = 'n';
// The longest request line, its line end left out.
inline constexpr std::size_t kLineLimit = 64;
} // namespace guardian

// The application's side: starts the guardian on first need and keeps it for the life of the
// process; the guardian restores what it holds once this side is gone.
class GuardianLink {
public:
    // `display` as given to the platform: the environment's DISPLAY when empty.
    explicit GuardianLink(std::string display) : display_(std::move(display)) { }
    ~GuardianLink();
    GuardianLink(const GuardianLink&) = delete;
    GuardianLink& operator=(const GuardianLink&) = delete;

    // Makes sure the guardian holds every one of `displays` (the first hold of a display is the
    // one that counts); false when no guardian does.
    bool hold(const std::vector<DisplayID>& displays);
    // The present state of `displays` is kept when the application ends.
    void release(const std::vector<DisplayID>& displays);
    // The same for the gamma ramps of a CRTC.
    bool holdRamps(std::uint32_t crtc);
    void releaseRamps(std::uint32_t crtc);

private:
    bool hold(const char* verb, std::uint32_t id, std::set<std::uint32_t>& held);
    void release(const char* verb, std::uint32_t id, std::set<std::uint32_t>& held);
    bool start();
    bool ask(const char* verb, std::uint32_t id);
    void lose();

    std::mutex mutex_;
    const std::string display_;
    OwnedFd socket_;
    std::unique_ptr<ChildProcess> child_;
    std::set<DisplayID> held_;
    std::set<std::uint32_t> heldRamps_;
    // A guardian that held displays stopped answering: what it held cannot be vouched for.
    bool lost_ = false;
};

} // namespace vantile::platform::x11

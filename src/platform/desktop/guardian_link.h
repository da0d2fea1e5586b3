#pragma once

#include "platform/display_services.h"
#include "platform/guardian_channel.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace vantile::platform::desktop {

// The talk with a guardian is the shared one (platform/guardian_core.h): "hold", "settle" and
// "release" for outputs, and kinds of their own where a desktop guards more.

// The application's side: starts the guardian on first need and keeps it for the life of the
// process; the guardian restores what it holds once this side is gone.
class GuardianLink {
public:
    // The guardian is this executable started with `flag` and `server`.
    GuardianLink(std::string flag, std::string server) : channel_(std::move(flag), std::move(server)) { }
    GuardianLink(const GuardianLink&) = delete;
    GuardianLink& operator=(const GuardianLink&) = delete;

    // Before an application-only change of `displays`: makes sure the guardian holds each (a
    // display held already keeps the older state, but what another program changed of it since
    // the application's last change becomes part of it); false when no guardian does. The displays
    // of one change are one holding, joined with any older holding they share a display with.
    bool hold(const std::vector<DisplayID>& displays);
    // A kept change: every holding that shares a display with `displays` is released, and its
    // displays' present state stays when the application ends.
    void release(const std::vector<DisplayID>& displays);
    // After any change of the application's: displays that show again what is held for them
    // are released.
    void settle();
    // The same for things of another kind (X11: "-ramp", the gamma ramps of a CRTC), which
    // are not settled.
    bool hold(const std::string& kind, std::uint32_t id);
    void release(const std::string& kind, std::uint32_t id);

private:
    bool hold(const std::string& verb, std::uint32_t id, std::set<std::uint32_t>& held);
    void release(const std::string& verb, std::uint32_t id, std::set<std::uint32_t>& held);
    bool ask(const std::string& verb, std::uint32_t id);
    void lose();

    std::mutex mutex_;
    GuardianChannel channel_;
    std::set<DisplayID> held_;
    // The displays of the changes held, a set per change; together they are held_.
    std::vector<std::set<DisplayID>> holdings_;
    std::map<std::string, std::set<std::uint32_t>> heldKinds_;
};

} // namespace vantile::platform::desktop

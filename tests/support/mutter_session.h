#pragma once

#include <memory>
#include <string>
#include <vector>

#include <sys/types.h>

namespace vantile::test {

// A private session bus and, on it, GNOME's compositor headless with virtual monitors
// (`mutter --headless --wayland --no-x11 --virtual-monitor WxH ...`), for the GNOME platform's
// tests. Both end with the object, and with the test program however that ends.
class MutterSession {
public:
    // None, with the reason in `why`, where the bus or the compositor cannot start here. With no
    // monitors only the bus is started: a Wayland desktop without the display configuration.
    // With `screencast`, PipeWire and its session manager run on the session's runtime folder
    // first, for the compositor's screencast. `logical`: the layout in logical pixels, with
    // scales that are not whole (GNOME's fractional scaling), as a HiDPI desktop has it.
    static std::unique_ptr<MutterSession> start(const std::vector<std::string>& monitors, std::string* why,
                                                bool screencast = false, bool logical = false);
    ~MutterSession();
    MutterSession(const MutterSession&) = delete;
    MutterSession& operator=(const MutterSession&) = delete;

    const std::string& address() const { return address_; }
    const std::string& runtimeDirectory() const { return directory_; }
    // The socket of the session's PipeWire; empty without the screencast.
    const std::string& pipewireRemote() const { return pipewire_; }
    pid_t compositor() const { return mutter_; }
    // Starts a Wayland client of the compositor (a program and its arguments), which ends with
    // the session; false where it could not start.
    bool startClient(const std::vector<std::string>& args);

private:
    MutterSession() = default;
    pid_t bus_ = -1;
    pid_t mutter_ = -1;
    pid_t pipewireDaemon_ = -1;
    pid_t sessionManager_ = -1;
    std::string pipewire_;
    std::vector<pid_t> clients_;
    std::string address_;
    std::string directory_;
};

} // namespace vantile::test

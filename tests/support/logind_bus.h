#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <sys/types.h>

namespace vantile::test {

// A bus daemon of the test's own standing in for the system bus, with python3-dbusmock's login
// manager on it. The caller's session (.../session/auto) sets backlights by writing their
// actual_brightness in a fake sysfs tree; without a session, SetBrightness answers the given
// error. Gone with the object, and with the test program however that ends.
class LogindBus {
public:
    static constexpr const char* kWithSession = "session";

    // `session` is kWithSession or the D-Bus error name that a caller outside every session
    // gets. None, with the reason in `why`, where dbus-daemon or python3-dbusmock is missing.
    static std::unique_ptr<LogindBus> start(const std::filesystem::path& sysfsRoot, const std::string& session,
                                            std::string* why);
    ~LogindBus();
    LogindBus(const LogindBus&) = delete;
    LogindBus& operator=(const LogindBus&) = delete;

    const std::string& address() const { return address_; }
    // The SetBrightness calls the login manager took, as "subsystem name value".
    std::vector<std::string> calls() const;

private:
    LogindBus() = default;
    std::vector<pid_t> processes_; // the daemon first
    std::string directory_;
    std::string address_;
};

} // namespace vantile::test

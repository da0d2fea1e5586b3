#pragma once

#include "platform/linuxhw/logind_writer.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace vantile::platform::linuxhw {

// Sets a backlight through systemd-logind, which lets the user of a login session do it without
// rights of their own on the device, as the desktop's brightness keys do. The system bus (and
// the module that reaches it) is reached only on the first write, so a process that only reads
// never needs one.
class BacklightLogind {
public:
    // The system bus at `address`; the environment's system bus (DBUS_SYSTEM_BUS_ADDRESS, else
    // the standard socket) when empty.
    explicit BacklightLogind(std::string address = {});
    ~BacklightLogind();
    BacklightLogind(const BacklightLogind&) = delete;
    BacklightLogind& operator=(const BacklightLogind&) = delete;

    // Asks the caller's session to set the device of the backlight class to `value`, blocking
    // until the login manager answers. Throws std::runtime_error with the sentence to show when
    // the bus does not answer, the process belongs to no session or the call is refused.
    void setBrightness(const std::string& device, std::uint32_t value);

private:
    std::mutex mutex_;
    const std::string address_;
    std::unique_ptr<LogindWriter> writer_; // made on the first write
};

} // namespace vantile::platform::linuxhw

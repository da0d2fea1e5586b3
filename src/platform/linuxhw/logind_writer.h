#pragma once

#include <cstdint>
#include <string>

namespace vantile::platform::linuxhw {

// Writes backlights through systemd-logind on the system bus. It lives in a module of its own
// (D-Bus and what it brings), loaded on the first write: a process that only reads never loads it.
class LogindWriter {
public:
    virtual ~LogindWriter() = default;
    // As BacklightLogind::setBrightness.
    virtual void setBrightness(const std::string& device, std::uint32_t value) = 0;
};

// The module's entry point: a writer for the system bus at `address` (the environment's when
// empty). The bus is reached on the first write.
using LogindWriterOpen = LogindWriter* (*)(const std::string& address);
inline constexpr char kLogindModule[] = "vantile-logind.so";
inline constexpr char kLogindWriterOpen[] = "vantile_open_logind_writer";

} // namespace vantile::platform::linuxhw

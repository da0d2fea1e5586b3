#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace vantile::platform::linuxhw {

// One device of the kernel's backlight class.
struct BacklightDevice {
    std::string name;           // the folder's name, as the login manager wants it
    std::string type;           // "firmware", "platform" or "raw"
    std::filesystem::path path; // <sysfs>/class/backlight/<name>
};

// The backlight devices of a sysfs tree (the real one at /sys, a fake one in tests) and the one
// that lights the built-in panel. Reads only; nothing here throws.
class BacklightSysfs {
public:
    explicit BacklightSysfs(std::filesystem::path root = "/sys") : root_(std::move(root)) { }

    // The device whose parent is the card of a built-in connector (eDP, LVDS, DSI), or one of
    // that card's built-in connectors. Firmware and platform interfaces that hang on no graphics
    // card at all (a vendor's ACPI driver) serve the built-in panel too. Among several, firmware
    // comes before platform before raw, as the kernel's documentation advises; then one on the
    // card before one beside it; then the name. None without a built-in connector.
    std::optional<BacklightDevice> builtInDevice() const;

    // `actual_brightness` over `max_brightness`, at most 1; none when either cannot be read or
    // the maximum is 0.
    std::optional<double> level(const BacklightDevice& device) const;
    std::optional<std::uint32_t> maxBrightness(const BacklightDevice& device) const;

    const std::filesystem::path& root() const { return root_; }

private:
    std::filesystem::path root_;
};

} // namespace vantile::platform::linuxhw

#pragma once

#include "platform/value.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantile::platform::linuxhw {

// A connected DRM connector as sysfs shows it under class/drm/cardN-NAME.
struct DrmConnector {
    std::string name;      // "card0-DP-1"
    std::string connector; // "DP-1"
    Bytes edid;            // its edid file; empty when the connector has none
    // The I2C bus of the display: the adapter its "ddc" link names, else an i2c-N child of the
    // connector (a DisplayPort AUX channel), the lowest when there are several.
    std::optional<unsigned> bus;
};

// The connected connectors under `sysfs`/class/drm, by card number and then by name; none
// when that folder cannot be read.
std::vector<DrmConnector> connectedConnectors(const std::filesystem::path& sysfs);

// The number of an I2C adapter's device name "i2c-N"; none for any other name.
std::optional<unsigned> i2cBusNumber(std::string_view name);

} // namespace vantile::platform::linuxhw

#pragma once

#include "platform/value.h"

#include <cstdint>
#include <optional>
#include <string>

namespace vantile::platform {

struct EdidFacts {
    std::uint32_t vendor = 0;
    std::uint32_t model = 0;
    std::uint32_t serial = 0;
    std::string name; // the monitor name descriptor; empty when there is none
};

// The identity numbers and monitor name an EDID block holds; none when it is no EDID.
std::optional<EdidFacts> readEdid(const Bytes& edid);

} // namespace vantile::platform

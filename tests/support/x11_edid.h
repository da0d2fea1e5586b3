#pragma once

#include "platform/value.h"

#include <cstdint>
#include <string>

namespace vantile::test {

// Sets an output's EDID property on the X server at `display`, as a driver does when a monitor
// is attached (the dummy driver has none). False where this build has no RandR client library.
bool setOutputEdid(const std::string& display, std::uint32_t output, const platform::Bytes& edid);
// The RandR output of that name; 0 when there is none.
std::uint32_t outputNamed(const std::string& display, const std::string& name);

} // namespace vantile::test

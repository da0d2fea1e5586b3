#pragma once

#include "platform/display_services.h"

#include <memory>

namespace vantile::platform {

// A graphical session whose displays Vantile cannot configure: no display is online and every
// service answers as absent.
std::unique_ptr<Platform> makeNoDisplayPlatform();

} // namespace vantile::platform

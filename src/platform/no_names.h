/*
 * Implements PrivateNames so that no library opens and no name is found, whatever string is asked
 * for.
 */
#pragma once

#include "platform/display_services.h"

#include <string>

namespace vantile::platform::nodisplay {

class NoNames final : public PrivateNames {
public:
    bool openLibrary(const std::string&) override { return false; }
    bool lookup(const std::string&) override { return false; }
};

} // namespace vantile::platform::nodisplay

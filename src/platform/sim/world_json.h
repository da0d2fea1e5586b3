#pragma once

#include "platform/sim/world_model.h"

#include <stdexcept>
#include <string>

namespace vantile::platform::sim {

// A world file that cannot be used; the text names the fault and where it is.
class WorldFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

WorldModel parseWorld(const std::string& json);
std::string serializeWorld(const WorldModel& model);

} // namespace vantile::platform::sim

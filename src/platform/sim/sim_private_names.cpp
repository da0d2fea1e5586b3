/*
 * Simulates looking up private libraries and symbols. A name is found when providedNames()
 * contains it and the world's base model does not mark it missing; the answer never consults the
 * SimCall.
 */
#include "platform/sim/sim_platform.h"

#include "platform/sim/private_names.h"

namespace vantile::platform::sim {

bool SimPrivateNames::openLibrary(const std::string& path)
{
    const SimCall call(world_, "openLibrary");
    return providedNames().contains(path) && !world_.base().missing.contains(path);
}

bool SimPrivateNames::lookup(const std::string& name)
{
    const SimCall call(world_, "lookup");
    return providedNames().contains(name) && !world_.base().missing.contains(name);
}

} // namespace vantile::platform::sim

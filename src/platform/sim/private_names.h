#pragma once

#include <set>
#include <string>

namespace vantile::platform::sim {

// Every private library, function and class name the simulated platform provides. A world
// file can leave any of them out with its "missing" list.
const std::set<std::string>& providedNames();

} // namespace vantile::platform::sim

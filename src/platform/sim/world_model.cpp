/*
 * Finds a world's display by id: the first match in `displays`, or null when none has it.
 */
#include "platform/sim/world_model.h"

namespace vantile::platform::sim {

SimDisplay* WorldModel::find(DisplayID id)
{
    for (SimDisplay& d : displays)
        if (d.id == id)
            return &d;
    return nullptr;
}

const SimDisplay* WorldModel::find(DisplayID id) const
{
    // Reuses the mutable scan; the cast only shares that code and changes nothing.
    return const_cast<WorldModel*>(this)->find(id);
}

} // namespace vantile::platform::sim

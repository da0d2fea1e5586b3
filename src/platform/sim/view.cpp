/*
 * Scans the view's shown displays linearly; the first matching identifier wins, else null.
 */
#include "platform/sim/world.h"

namespace vantile::platform::sim {

const View::Shown* View::find(DisplayID id) const
{
    for (const Shown& s : displays)
        if (s.display.id == id)
            return &s;
    return nullptr;
}

} // namespace vantile::platform::sim

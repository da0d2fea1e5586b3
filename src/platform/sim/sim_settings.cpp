/*
 * Sets virtual display settings under the world lock. Each setter changes its field only when the
 * world answers its selector, and otherwise leaves the field as it was.
 */
#include "platform/sim/sim_settings.h"

#include "platform/sim/virtual_call.h"

namespace vantile::platform::sim::virtualsim {

void SimSettings::setHiDPI(std::uint32_t value)
{
    auto guard = world_->lock();
    if (answers(*world_, qualified(kSettings, "setHiDPI:")))
        hiDPI = value != 0;
}

void SimSettings::setModes(const std::vector<std::shared_ptr<VirtualMode>>& list)
{
    auto guard = world_->lock();
    if (answers(*world_, qualified(kSettings, "setModes:")))
        modes = list;
}

} // namespace vantile::platform::sim::virtualsim

/*
 * Virtual display settings whose public hiDPI flag and mode list are read by
 * SimDisplayObject::applySettings, which uses only the first mode.
 */
#pragma once

#include "platform/sim/world.h"
#include "platform/virtual_display_classes.h"

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace vantile::platform::sim::virtualsim {

class SimSettings final : public VirtualSettings {
public:
    explicit SimSettings(std::shared_ptr<World> world) : world_(std::move(world)) { }

    void setHiDPI(std::uint32_t value) override;
    void setModes(const std::vector<std::shared_ptr<VirtualMode>>& list) override;

    // Public so that applySettings can read them after its dynamic_cast.
    bool hiDPI = false;
    std::vector<std::shared_ptr<VirtualMode>> modes;

private:
    // Shared ownership keeps the world alive for as long as the settings exist.
    std::shared_ptr<World> world_;
};

} // namespace vantile::platform::sim::virtualsim

#pragma once

#include "platform/display_enabling.h"
#include "platform/sim/configuration_sim.h"

namespace vantile::platform::sim {

// Switching displays on and off inside the world's configurations: the setting is one more of
// an open configuration. Once it shows, a switched-off display is offline and inactive; it
// keeps its identifier and comes back when switched on again or when the process that switched
// it off for the application only ends.
class SimDisplayEnabling final : public DisplayEnabling {
public:
    explicit SimDisplayEnabling(SimConfigurator& configurator) : configurator_(configurator) { }

    std::int32_t configureEnabled(ConfigRef config, DisplayID display, std::int32_t enabled) override
    {
        return configurator_.configureEnabled(config, display, enabled);
    }

private:
    SimConfigurator& configurator_;
};

} // namespace vantile::platform::sim

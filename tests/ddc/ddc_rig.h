#pragma once

#include "ddc/virtual_hardware_clock.h"
#include "platform/sim/emulated_monitor.h"
#include "platform/sim/sim_platform.h"

#include "support/monitor_world.h"
#include "support/worlds.h"

#include <functional>
#include <string>
#include <vector>

namespace vantile::test {

// An installed world whose clock is the hardware layer's virtual clock.
class Rig {
public:
    explicit Rig(sim::WorldModel model = monitorWorld());

    sim::World& world() { return installed_.world(); }
    sim::SimFramebufferI2C& i2c() { return installed_.platform().framebufferI2C(); }
    ddc::VirtualHardwareClock& clock() { return clock_; }
    void edit(const std::function<void(sim::WorldModel&)>& change) { world().edit(change); }
    // Changes the monitor on the external display's bus.
    void editMonitor(const std::function<void(sim::SimMonitor&)>& change);

    // Transcript lines as "<ms> <text>".
    std::vector<std::string> lines();
    // Only the bytes moved ("W", "R", "E" lines), without times.
    std::vector<std::string> traffic();
    // Every reference handed out was released or closed exactly once.
    bool tidy() { return i2c().outstanding() == 0 && i2c().misuses() == 0; }

private:
    ddc::VirtualHardwareClock clock_;
    ddc::ScopedHardwareClock clockScope_ {clock_};
    InstalledWorld installed_;
};

} // namespace vantile::test

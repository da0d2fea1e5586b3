#pragma once

#include "ddc/hardware_clock.h"
#include "platform/sim/emulated_monitor.h"
#include "platform/sim/sim_platform.h"

#include "support/worlds.h"

#include <functional>
#include <string>
#include <vector>

namespace vantile::test {

constexpr platform::DisplayID kPanel = 1;
constexpr platform::DisplayID kMonitor = 2;
constexpr std::uint16_t kVendor = 0x5650;
constexpr std::uint16_t kModel = 0x273B;
constexpr std::uint32_t kSerial = 0x01010101;

sim::SimVcp vcp(std::uint8_t code, std::uint16_t maximum, std::uint16_t current, std::uint8_t type = 0);
// A monitor of the identity above: luminance 50/100, contrast 75/100, volume 30/100, input
// 0x0F, MCCS 2.2, a short capability string; replies ready after 40 ms.
sim::SimMonitor monitor();
sim::SimFramebuffer framebufferFor(platform::DisplayID display, sim::SimMonitor m, double transactionTypes = 31);
// A built-in panel with a backlight (display 1) and the external monitor (display 2) on one
// framebuffer bus.
sim::WorldModel monitorWorld(sim::SimMonitor m = monitor());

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

#pragma once

#include "platform/sim/emulated_monitor.h"
#include "platform/sim/world_model.h"

#include "support/worlds.h"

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

} // namespace vantile::test

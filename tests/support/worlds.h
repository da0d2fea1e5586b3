#pragma once

#include "platform/sim/sim_platform.h"
#include "platform/sim/world.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vantile::test {

namespace sim = platform::sim;

sim::SimMode mode(std::int32_t id, int width, int height, int pixelWidth, int pixelHeight, double hz,
                  std::uint32_t ioFlags = 0x3);
sim::TableEntry entry(std::int32_t number, std::uint32_t width, std::uint32_t height, float scale, double hz,
                      std::uint32_t flags = 0x3);
sim::SimDisplay display(platform::DisplayID id, const char* uuid = nullptr);

// A (1) is the main display with a table that holds one supplemental mode (number 7,
// 40 × 25 at 2×); B (2) lies to its right, C (3) below it, and D (4) mirrors A.
sim::WorldModel fourDisplayArrangement();

// Another client changes a setting of a display for the login session; it shows at once.
void otherClientWrites(sim::World& world, platform::DisplayID id, const std::function<void(sim::Write&)>& set);

// A world file of a built-in panel (1) and a monitor to its right (2), for tests that share a
// world with other processes.
inline constexpr const char* kTwoDisplayWorldFile = R"({
  "displays": [
    {"id": 1, "uuid": "4C1F0B52-6E3A-4D8B-9A41-2F7C9E1D0A01", "builtIn": true,
     "modes": [{"id": 1, "width": 1512, "height": 982, "pixelWidth": 3024, "pixelHeight": 1964, "hz": 60}],
     "currentMode": 1},
    {"id": 2, "uuid": "9E8A7D21-3B4C-4F10-8C6E-5A2B1D3E4F02", "origin": [1512, 0],
     "modes": [{"id": 7, "width": 1920, "height": 1080, "hz": 60}], "currentMode": 7}
  ]
})";

// The configuration calls of the world's call log, in order.
std::vector<std::string> configurationCalls(sim::World& world);

// An in-memory world installed as the process's platform for the lifetime of the object.
class InstalledWorld {
public:
    explicit InstalledWorld(sim::WorldModel model = {});
    sim::World& world() { return *world_; }
    sim::SimPlatform& platform() { return platform_; }

private:
    std::shared_ptr<sim::World> world_;
    sim::SimPlatform platform_;
    platform::ScopedPlatform scope_;
};

} // namespace vantile::test

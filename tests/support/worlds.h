#pragma once

#include "platform/sim/sim_platform.h"
#include "platform/sim/world.h"

#include <functional>
#include <memory>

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

#include "platform/display_services.h"
#include "platform/sim/sim_platform.h"

#include <atomic>

namespace vantile::platform {
namespace {

std::atomic<Platform*> installed{nullptr};
std::atomic<std::uint64_t> installations{0};

Platform& processPlatform()
{
    // Made on first use and kept for the life of the process: hardware work on other
    // threads may still reach it while the process winds down.
    static Platform* platform = new sim::SimPlatform(sim::World::openFile(sim::World::defaultPath()));
    return *platform;
}

} // namespace

Platform& current()
{
    if (Platform* p = installed.load(std::memory_order_acquire))
        return *p;
    return processPlatform();
}

std::uint64_t generation()
{
    return installations.load(std::memory_order_acquire);
}

ScopedPlatform::ScopedPlatform(Platform& platform)
    : previous_(installed.exchange(&platform, std::memory_order_acq_rel))
{
    ++installations;
}

ScopedPlatform::~ScopedPlatform()
{
    installed.store(previous_, std::memory_order_release);
    ++installations;
}

} // namespace vantile::platform

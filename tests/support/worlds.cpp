#include "support/worlds.h"

namespace vantile::test {

sim::SimMode mode(std::int32_t id, int width, int height, int pixelWidth, int pixelHeight, double hz,
                  std::uint32_t ioFlags)
{
    sim::SimMode m;
    m.id = id;
    m.width = width;
    m.height = height;
    m.pixelWidth = pixelWidth;
    m.pixelHeight = pixelHeight;
    m.hz = hz;
    m.ioFlags = ioFlags;
    return m;
}

sim::TableEntry entry(std::int32_t number, std::uint32_t width, std::uint32_t height, float scale, double hz,
                      std::uint32_t flags)
{
    sim::TableEntry e;
    e.number = number;
    e.width = width;
    e.height = height;
    e.scale = scale;
    e.hz = hz;
    e.flags = flags;
    return e;
}

sim::SimDisplay display(platform::DisplayID id, const char* uuid)
{
    sim::SimDisplay d;
    d.id = id;
    if (uuid)
        d.uuid = uuid;
    return d;
}

InstalledWorld::InstalledWorld(sim::WorldModel model)
    : world_(sim::World::inMemory(std::move(model)))
    , platform_(world_)
    , scope_(platform_)
{
}

} // namespace vantile::test

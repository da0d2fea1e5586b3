/*
 * Builders for a simulated display world. Small helpers fill in a mode, a mode-table entry and a
 * display, and fourDisplayArrangement assembles a fixed layout from them. Other helpers record a
 * session-scope write as if another client had made it, and filter the configuration calls out of
 * the world's call log. InstalledWorld makes an in-memory world and installs a SimPlatform over it
 * for as long as the object lives.
 */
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

sim::WorldModel fourDisplayArrangement()
{
    sim::WorldModel m;
    sim::SimDisplay a = display(1, "4C1F0B52-6E3A-4D8B-9A41-2F7C9E1D0A01");
    // Modes 1 and 3 are both 100 × 60 and differ only in refresh rate, 60 Hz against 50 Hz.
    // Choosing between them therefore depends on the rate.
    a.modes = {mode(1, 100, 60, 100, 60, 60), mode(2, 80, 50, 80, 50, 60), mode(3, 100, 60, 100, 60, 50)};
    a.currentMode = 1;
    // Table entry 0 repeats the current 100 × 60 mode at scale 1, and entry 7 is 40 × 25 at scale
    // 2.
    a.table = sim::ModeTable{{entry(0, 100, 60, 1, 60), entry(7, 40, 25, 2, 60)}, std::nullopt};
    a.screenName = "Panel A";
    sim::SimDisplay b = display(2, "9E8A7D21-3B4C-4F10-8C6E-5A2B1D3E4F02");
    b.modes = {mode(11, 80, 40, 80, 40, 60)};
    b.currentMode = 11;
    // B's x of 100 equals A's width, and C's y of 60 equals A's height, so B touches A's right
    // edge and C touches its bottom edge.
    b.origin = {100, 0};
    b.screenName = "Monitor B";
    // C and D are given no uuid, so `display` leaves that field at its default.
    sim::SimDisplay c = display(3);
    c.modes = {mode(21, 50, 30, 50, 30, 60)};
    c.currentMode = 21;
    c.origin = {0, 60};
    c.screenName = "Monitor C";
    sim::SimDisplay d = display(4);
    d.modes = {mode(31, 70, 40, 70, 40, 60)};
    d.currentMode = 31;
    d.mirrorSource = 1;
    d.screenName = "Projector D";
    m.displays = {a, b, c, d};
    return m;
}

void otherClientWrites(sim::World& world, platform::DisplayID id, const std::function<void(sim::Write&)>& set)
{
    world.edit([&](sim::WorldModel& m) {
        sim::Write w;
        // Each write takes the model's next sequence number, so writes stay ordered by `seq`. The
        // fields set here are defaults that `set` may overwrite, because it runs after them.
        w.seq = m.nextSeq++;
        w.display = id;
        w.scope = sim::Scope::Session;
        w.owner = sim::Owner{424242, 1};
        set(w);
        m.writes.push_back(w);
    });
}

std::vector<std::string> configurationCalls(sim::World& world)
{
    std::vector<std::string> out;
    // `rfind(prefix, 0) == 0` is a prefix test. None of the five prefixes starts another, so each
    // logged call is copied at most once, and the log's order is kept.
    for (const std::string& call : world.calls())
        for (const char* prefix : {"beginConfiguration", "configure", "tableConfigure", "cancelConfiguration",
                                   "completeConfiguration"})
            if (call.rfind(prefix, 0) == 0)
                out.push_back(call);
    return out;
}

// Member order matters. `world_` is built first, `platform_` is built over it, and `scope_`
// installs `platform_`. Destruction runs in reverse, so the platform is uninstalled before it and
// the world are destroyed.
InstalledWorld::InstalledWorld(sim::WorldModel model)
    : world_(sim::World::inMemory(std::move(model)))
    , platform_(world_)
    , scope_(platform_)
{
}

} // namespace vantile::test

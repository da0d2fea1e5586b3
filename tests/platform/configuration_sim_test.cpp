/*
 * Exercises the simulated display configurator on an in-memory world whose clock is a plain
 * integer the test moves by hand. When a completed configuration shows therefore depends only on
 * the world's delay and the milliseconds added. The fixture records each delivered callback with
 * its delay instead of running it, so tests decide when reconfiguration callbacks fire. The tests
 * cover delayed showing and cancelling, application-only writes against session writes once their
 * owner process is gone, placement of a display leaving a mirror set, refusals and injected error
 * codes, table and intermediate modes, callbacks, and the world's JSON keys.
 */
#include "platform/sim/configuration_sim.h"
#include "platform/sim/sim_platform.h"
#include "platform/sim/world_json.h"

#include "support/worlds.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace vantile {
namespace {

namespace sim = platform::sim;
using platform::ConfigRef;
using platform::kIllegalArgument;
using platform::kSuccess;
using platform::Point;
using platform::Rect;
using test::display;
using test::entry;
using test::mode;

// Two displays side by side and a third mirroring the first; the world's clock is the test's.
struct Fixture {
    // Starts at 1000 and moves only when a test adds to it.
    std::int64_t clock = 1000;
    std::shared_ptr<sim::World> world;
    sim::SimPlatform platform;
    // Each pair is a delay and the work delivered with it, kept unrun.
    std::vector<std::pair<std::int64_t, std::function<void()>>> delivered;

    static sim::WorldModel model()
    {
        sim::WorldModel m;
        sim::SimDisplay a = display(1);
        // Display 1 has three modes and, through its table, entries 0 and 7. Display 2 starts at x
        // 100, the width of display 1's current mode.
        a.modes = {mode(1, 100, 60, 100, 60, 60), mode(2, 80, 50, 80, 50, 60), mode(3, 50, 30, 100, 60, 60)};
        a.currentMode = 1;
        a.table = sim::ModeTable{{entry(0, 100, 60, 1, 60), entry(7, 40, 25, 2, 60)}, std::nullopt};
        sim::SimDisplay b = display(2);
        b.modes = {mode(11, 80, 40, 80, 40, 60)};
        b.currentMode = 11;
        b.origin = {100, 0};
        sim::SimDisplay c = display(3);
        c.modes = {mode(21, 70, 40, 70, 40, 60)};
        c.currentMode = 21;
        c.origin = {0, 0};
        // Display 3 starts as a mirror of display 1, which several tests break or rely on.
        c.mirrorSource = 1;
        m.displays = {a, b, c};
        return m;
    }

    Fixture()
        : world(sim::World::inMemory(model()))
        , platform(world)
    {
        // The lambda captures this, so a Fixture must stay where it was built.
        world->setClock([this] { return clock; });
        // Deliveries are stored rather than run, so the test runs them itself and can check their
        // delay.
        platform.configurator().setDelivery([this](std::int64_t delay, std::function<void()> work) {
            delivered.emplace_back(delay, std::move(work));
        });
    }

    sim::SimConfigurator& config() { return platform.configurator(); }
    ConfigRef begin()
    {
        ConfigRef c;
        // Uses EXPECT rather than ASSERT because a fatal assertion can only be used in a function
        // returning void.
        EXPECT_EQ(config().begin(&c), kSuccess);
        EXPECT_TRUE(c);
        return c;
    }
    Rect bounds(platform::DisplayID id) { return platform.displays().bounds(id); }
    // Dereferences the current mode without a check, so the display must have one.
    std::int32_t modeID(platform::DisplayID id) { return platform.displays().currentMode(id)->ioModeID; }
    void edit(const std::function<void(sim::WorldModel&)>& change) { world->edit(change); }
};

TEST(SimConfiguration, NothingShowsBeforeCompletionAndAChangeShowsAfterTheDelay)
{
    Fixture f;
    f.edit([](sim::WorldModel& m) { m.delayMs = 500; });
    // The second listed mode of display 1, which the completion below shows as mode ID 2.
    platform::ModeRef earlier = f.platform.displays().allModes(1, true)->at(1);
    ConfigRef c = f.begin();
    ASSERT_EQ(f.config().configureMode(c, 1, earlier), kSuccess);
    ASSERT_EQ(f.config().configureOrigin(c, 2, 100, 30), kSuccess);
    EXPECT_EQ(f.modeID(1), 1);
    ASSERT_EQ(f.config().complete(c, platform::configscope::kApplicationOnly), kSuccess);
    // Completing closes the configuration, so none stays open.
    EXPECT_EQ(f.config().openCount(), 0u);
    // At 1499 nothing has changed; at 1500, exactly 500 ms after completion, the mode and the
    // origin show together.
    f.clock += 499;
    EXPECT_EQ(f.modeID(1), 1);
    EXPECT_EQ(f.bounds(2), (Rect{100, 0, 80, 40}));
    f.clock += 1;
    EXPECT_EQ(f.modeID(1), 2);
    EXPECT_EQ(f.bounds(2), (Rect{100, 30, 80, 40}));

    // A cancelled configuration leaves nothing behind.
    c = f.begin();
    ASSERT_EQ(f.config().configureOrigin(c, 2, 500, 500), kSuccess);
    ASSERT_EQ(f.config().cancel(c), kSuccess);
    // Complete refuses a cancelled reference, and its origin change never shows, even 1000 ms
    // later.
    EXPECT_EQ(f.config().complete(c, 0), kIllegalArgument);
    f.clock += 1000;
    EXPECT_EQ(f.bounds(2), (Rect{100, 30, 80, 40}));
}

TEST(SimConfiguration, ApplicationWritesVanishWithTheirOwnerAndSessionCompletionPromotes)
{
    Fixture f;
    ConfigRef c = f.begin();
    // Mirror source 0 takes display 3 out of mirroring.
    ASSERT_EQ(f.config().configureMirror(c, 3, 0), kSuccess);
    ASSERT_EQ(f.config().complete(c, 0), kSuccess);
    c = f.begin();
    ASSERT_EQ(f.config().configureOrigin(c, 2, 100, 10), kSuccess);
    ASSERT_EQ(f.config().complete(c, 0), kSuccess);
    EXPECT_EQ(f.platform.displays().mirrorSource(3), 0u);

    // Keeping display 3 for the session keeps every setting it had from this process.
    c = f.begin();
    Rect placed = f.bounds(3);
    // Writing display 3's origin to where it already is touches the display for the session
    // without moving it.
    ASSERT_EQ(f.config().configureOrigin(c, 3, std::int32_t(placed.x), std::int32_t(placed.y)), kSuccess);
    ASSERT_EQ(f.config().complete(c, platform::configscope::kLoginSession), kSuccess);

    // As another process sees the world once this one has ended.
    sim::WorldModel seen = f.world->model();
    // Rewrites every owner to another process, and the liveness check below reports every owner
    // gone.
    for (sim::Write& w : seen.writes)
        w.owner = sim::Owner{424242, 1};
    auto other = sim::World::inMemory(seen);
    other->setClock([&] { return f.clock; });
    other->setLiveness([](const sim::Owner&) { return false; });
    sim::SimPlatform after(other);
    // The session write keeps display 3 unmirrored and in place, while display 2's
    // application-only move is dropped back to y 0.
    EXPECT_EQ(after.displays().mirrorSource(3), 0u);
    EXPECT_EQ(after.displays().bounds(3), placed);
    EXPECT_EQ(after.displays().bounds(2), (Rect{100, 0, 80, 40})) << "display 2 was changed for the application only";
}

TEST(SimConfiguration, ADisplayLeavingAMirrorSetIsPlacedClearOfTheArrangement)
{
    Fixture f;
    ConfigRef c = f.begin();
    ASSERT_EQ(f.config().configureMirror(c, 3, 0), kSuccess);
    ASSERT_EQ(f.config().complete(c, 0), kSuccess);
    Rect placed = f.bounds(3);
    // 180 is display 2's origin 100 plus its width 80, so display 3 lands on the right edge of the
    // arrangement.
    EXPECT_EQ(placed, (Rect{180, 0, 70, 40}));
    for (platform::DisplayID other : {1u, 2u}) {
        Rect o = f.bounds(other);
        // Both intervals must intersect strictly, so rectangles that only share an edge do not
        // count as overlapping.
        bool overlap = std::max(o.minX(), placed.minX()) < std::min(o.maxX(), placed.maxX())
            && std::max(o.minY(), placed.minY()) < std::min(o.maxY(), placed.maxY());
        EXPECT_FALSE(overlap) << other;
    }
}

TEST(SimConfiguration, RefusalsAnswerCodes)
{
    Fixture f;
    ConfigRef c = f.begin();
    // Chains: a source that mirrors, or a display that is itself mirrored.
    EXPECT_EQ(f.config().configureMirror(c, 2, 3), kIllegalArgument);
    EXPECT_EQ(f.config().configureMirror(c, 1, 2), kIllegalArgument);
    // A display mirroring itself and a source that does not exist are refused too.
    EXPECT_EQ(f.config().configureMirror(c, 2, 2), kIllegalArgument);
    EXPECT_EQ(f.config().configureMirror(c, 2, 9), kIllegalArgument);
    // Accepted because display 1 mirrors nothing itself.
    EXPECT_EQ(f.config().configureMirror(c, 2, 1), kSuccess);
    // A mode of another display, a table number the display lacks.
    EXPECT_EQ(f.config().configureMode(c, 1, f.platform.displays().currentMode(2)), kIllegalArgument);
    // Table number 99 is not in display 1's table, and display 2 has no table at all.
    EXPECT_EQ(f.platform.windowServer().configureMode(c, 1, 99), kIllegalArgument);
    EXPECT_EQ(f.platform.windowServer().configureMode(c, 2, 0), kIllegalArgument);
    // A reference that begin never handed out is refused.
    EXPECT_EQ(f.config().configureOrigin(ConfigRef{12345}, 1, 0, 0), kIllegalArgument);
    EXPECT_EQ(f.config().complete(c, 2), kIllegalArgument);

    // Injected codes; an injected 0 on begin answers success without a configuration.
    f.world->failCall("beginConfiguration", 0, 1);
    f.world->failCall("beginConfiguration", 1004, 1); // counted from the second call on
    ConfigRef none{77};
    // The first begin answers the injected 0: success, with none cleared although it held 77.
    EXPECT_EQ(f.config().begin(&none), kSuccess);
    EXPECT_FALSE(none);
    EXPECT_EQ(f.config().begin(&none), 1004);
    f.world->failCall("completeConfiguration", 1000, 1);
    c = f.begin();
    ASSERT_EQ(f.config().configureOrigin(c, 2, 0, 500), kSuccess);
    // The injected code comes back, the configuration is closed anyway, and the origin change is
    // dropped.
    EXPECT_EQ(f.config().complete(c, 0), 1000);
    EXPECT_EQ(f.config().openCount(), 0u);
    EXPECT_EQ(f.bounds(2).y, 0);
}

TEST(SimConfiguration, TableModesIntermediateModesAndChangesThatNeverShow)
{
    Fixture f;
    f.edit([](sim::WorldModel& m) {
        m.delayMs = 1000;
        // After 300 ms display 1 passes through mode 2, and the table mode shows at the 1000 ms
        // delay.
        m.find(1)->intermediate = sim::IntermediateMode{2, std::nullopt, 300};
    });
    ConfigRef c = f.begin();
    ASSERT_EQ(f.platform.windowServer().configureMode(c, 1, 7), kSuccess);
    ASSERT_EQ(f.config().complete(c, 0), kSuccess);
    f.clock += 300;
    EXPECT_EQ(f.modeID(1), 2);
    f.clock += 700;
    platform::ModeRef now = f.platform.displays().currentMode(1);
    // The shown mode is table entry 7 of the model, flagged as table-only.
    EXPECT_EQ(now->width, 40);
    EXPECT_EQ(now->pixelWidth, 80);
    EXPECT_TRUE(now->ioFlags & platform::modeflags::kTableOnly);

    // The running table mode, handed back as described, is accepted as a mode.
    f.edit([](sim::WorldModel& m) {
        // From here nothing completed ever shows; the intermediate step is removed so it cannot
        // show either.
        m.neverShow = true;
        m.find(1)->intermediate.reset();
    });
    c = f.begin();
    ASSERT_EQ(f.config().configureMode(c, 1, now), kSuccess);
    ASSERT_EQ(f.config().configureOrigin(c, 2, 100, 5), kSuccess);
    ASSERT_EQ(f.config().complete(c, 0), kSuccess);
    // Even 100 s later display 2's origin has not moved.
    f.clock += 100000;
    EXPECT_EQ(f.bounds(2).y, 0) << "a change that never shows";
}

TEST(SimConfiguration, ReconfigurationCallbacksRunOnceAChangeShows)
{
    Fixture f;
    f.edit([](sim::WorldModel& m) { m.delayMs = 250; });
    std::vector<std::pair<platform::DisplayID, std::uint32_t>> seen;
    std::uint64_t kept = 0, removed = 0;
    // Each add hands back a token in its last argument. Removing by token works once, and a second
    // removal is refused.
    ASSERT_EQ(f.config().addReconfigurationCallback([&](auto id, auto flags) { seen.emplace_back(id, flags); }, &kept),
              kSuccess);
    ASSERT_EQ(f.config().addReconfigurationCallback([&](auto, auto) { ADD_FAILURE() << "removed"; }, &removed),
              kSuccess);
    ASSERT_EQ(f.config().removeReconfigurationCallback(removed), kSuccess);
    EXPECT_EQ(f.config().removeReconfigurationCallback(removed), kIllegalArgument);
    f.world->failCall("addReconfigurationCallback", 1000, 1);
    std::uint64_t failed = 0;
    // A failure injected on add comes back as its code.
    EXPECT_EQ(f.config().addReconfigurationCallback([](auto, auto) {}, &failed), 1000);

    ConfigRef c = f.begin();
    ASSERT_EQ(f.config().configureOrigin(c, 2, 100, 20), kSuccess);
    ASSERT_EQ(f.config().configureMode(c, 1, f.platform.displays().allModes(1, true)->at(1)), kSuccess);
    ASSERT_EQ(f.config().complete(c, 0), kSuccess);
    // One delivery covers the whole configuration and carries the world's 250 ms delay.
    ASSERT_EQ(f.delivered.size(), 1u);
    EXPECT_EQ(f.delivered[0].first, 250);
    EXPECT_TRUE(seen.empty());
    // Running the delivered work fires the kept callback once per changed display, the mode change
    // on 1 and then the move on 2; the removed callback never fires.
    f.delivered[0].second();
    EXPECT_EQ(seen, (std::vector<std::pair<platform::DisplayID, std::uint32_t>>{
                        {1, platform::reconfigflags::kSetMode}, {2, platform::reconfigflags::kMoved}}));

    // Nothing is delivered for a change that never shows.
    f.edit([](sim::WorldModel& m) { m.neverShow = true; });
    c = f.begin();
    ASSERT_EQ(f.config().configureOrigin(c, 2, 100, 30), kSuccess);
    ASSERT_EQ(f.config().complete(c, 0), kSuccess);
    // A change that never shows delivers nothing.
    EXPECT_EQ(f.delivered.size(), 1u);
}

TEST(SimConfiguration, WorldKeysRoundTrip)
{
    sim::WorldModel m = Fixture::model();
    m.neverShow = true;
    // Gives only a native mode and a delay, so the round trip must keep the mode empty.
    m.displays[0].intermediate = sim::IntermediateMode{std::nullopt, 7, 40};
    sim::WorldModel back = sim::parseWorld(sim::serializeWorld(m));
    EXPECT_TRUE(back.neverShow);
    ASSERT_TRUE(back.displays[0].intermediate);
    EXPECT_EQ(back.displays[0].intermediate->nativeMode, 7);
    EXPECT_FALSE(back.displays[0].intermediate->mode);
    EXPECT_EQ(back.displays[0].intermediate->afterMs, 40);
    EXPECT_FALSE(back.displays[1].intermediate);

    // Each malformed world must be rejected with a format error rather than read leniently.
    for (const char* bad : {R"({"displays": [{"id": 1, "intermediate": {"mode": 1, "after": 3}}]})",
                            R"({"displays": [{"id": 1, "intermediate": {"afterMs": 3}}]})",
                            R"({"neverShow": 1})"}) {
        EXPECT_THROW(sim::parseWorld(bad), sim::WorldFormatError) << bad;
    }
}

} // namespace
} // namespace vantile

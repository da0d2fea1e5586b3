/*
 * Tests DisplayPreview, which applies a DisplayEdit, checks on the scheduler until the change
 * shows, and then keeps or reverts it. Scene installs the four-display simulated world with its
 * clock tied to the virtual scheduler. Advancing the scheduler therefore moves both the world's
 * delayed changes and the preview's checks. snapshots() counts mainDisplay calls, one per
 * snapshot, to measure how many checks ran. The tests cover edits already in effect, how many
 * checks run and when they stop, reverts computed from the latest state, changes made by another
 * client, the session scope of kept writes, failures that leave the preview as it was, and checks
 * stopping once the preview ends or is destroyed.
 */
#include "async/virtual_scheduler.h"
#include "display/display_preview.h"

#include "support/failure.h"
#include "support/worlds.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace vantile {
namespace {

using namespace std::chrono_literals;
using test::display;
using test::entry;
using test::InstalledWorld;
using test::mode;
namespace sim = platform::sim;

sim::WorldModel arrangement() { return test::fourDisplayArrangement(); }

// A world on virtual time: the world's clock is the scheduler's.
struct Scene {
    // Members are built in declaration order, so the scheduler is scoped in and the world
    // installed before the preview exists; in reverse order, the preview is destroyed first.
    async::VirtualScheduler scheduler;
    async::ScopedScheduler scope{scheduler};
    InstalledWorld installed;
    sim::World& world;
    DisplayPreview preview;

    explicit Scene(sim::WorldModel model = arrangement())
        : installed(std::move(model))
        , world(installed.world())
    {
        // The world reads the scheduler's virtual time, so delayMs and the preview's check
        // interval run on the same clock.
        world.setClock([this] { return std::int64_t(scheduler.now().count()); });
    }

    // Takes a fresh listing each time; a missing display adds a test failure and returns an empty
    // display so the test goes on.
    OvraDisplay listed(DisplayID id)
    {
        for (OvraDisplay& d : DisplaySystem::list())
            if (d.id == id)
                return d;
        ADD_FAILURE() << "display " << id << " is not listed";
        return {};
    }
    OvraMode modeWithID(DisplayID display, std::int64_t id)
    {
        for (const OvraMode& m : listed(display).modes)
            if (m.id == id)
                return m;
        ADD_FAILURE() << "no mode " << id;
        return {};
    }
    // Clears the log before turning recording on, so calls() holds only what follows.
    void record()
    {
        world.clearCalls();
        world.recordCalls(true);
    }
    // Every snapshot asks for the main display once.
    long snapshots()
    {
        auto calls = world.calls();
        return std::count(calls.begin(), calls.end(), std::string("mainDisplay"));
    }
    std::vector<std::string> configurationCalls() { return test::configurationCalls(world); }
    void otherClient(DisplayID id, const std::function<void(sim::Write&)>& set) { test::otherClientWrites(world, id, set); }
    std::int32_t shownMode(DisplayID id) { return installed.platform().displays().currentMode(id)->ioModeID; }
    Rect bounds(DisplayID id) { return installed.platform().displays().bounds(id); }
};

using test::failureOf;

// Editing to the mode already shown opens no preview, makes no configuration call and schedules no
// check.
TEST(Preview, AChangeAlreadyInEffectOpensNothing)
{
    Scene s;
    OvraDisplay a = s.listed(1);
    s.record();
    s.preview.start(DisplayEdit::mode(a, *a.current));
    EXPECT_FALSE(s.preview.active());
    EXPECT_TRUE(s.configurationCalls().empty());
    EXPECT_EQ(s.scheduler.pendingCount(), 0u);
}

TEST(Preview, AChangeShowingAfterOneSecondIsConfirmedByTheEighthRun)
{
    Scene s;
    s.world.edit([](sim::WorldModel& m) { m.delayMs = 1000; });
    DisplayEdit edit = DisplayEdit::mode(s.listed(1), s.modeWithID(1, 2));
    s.record();
    s.preview.start(edit);
    ASSERT_TRUE(s.preview.active());
    // The counts fit a check every 150 ms: at 900 ms, the before snapshot plus runs at 0, 150, …,
    // 900 make 8. The run at 1050 ms is the first after the 1000 ms delay, and it sees mode 2.
    EXPECT_EQ(s.snapshots(), 2); // before, and the first run at once
    s.scheduler.advance(900ms);
    EXPECT_EQ(s.snapshots(), 8);
    EXPECT_FALSE(s.preview.active()->after());
    s.scheduler.advance(150ms);
    EXPECT_EQ(s.snapshots(), 9);
    ASSERT_TRUE(s.preview.active()->after());
    EXPECT_EQ(s.preview.active()->after()->find(1, edit.display().key)->current()->id, 2);
    // Nothing stays scheduled once the change is confirmed.
    EXPECT_EQ(s.scheduler.pendingCount(), 0u);
    // A plain mode switch records no native transition.
    EXPECT_FALSE(s.preview.active()->firstNativeTransition());
}

TEST(Preview, AChangeThatNeverShowsIsWatchedThirteenTimesThenRevertedFromTheLatestState)
{
    Scene s;
    s.world.edit([](sim::WorldModel& m) { m.neverShow = true; });
    DisplayEdit edit = DisplayEdit::mode(s.listed(1), s.modeWithID(1, 2));
    s.record();
    s.preview.start(edit);
    s.scheduler.advance(5000ms);
    // The before snapshot plus 13 checks make 14, after which the preview stops checking even
    // though the change never showed.
    EXPECT_EQ(s.snapshots(), 14);
    EXPECT_FALSE(s.preview.active()->after());
    EXPECT_EQ(s.scheduler.pendingCount(), 0u);

    // Nothing was confirmed and the display still runs its old mode: it is configured again.
    s.record();
    s.preview.revert();
    EXPECT_FALSE(s.preview.active());
    // Revert sets mode 1 again in one begin/configure/complete transaction.
    EXPECT_EQ(s.configurationCalls(),
              (std::vector<std::string>{"beginConfiguration", "configureMode(1)", "completeConfiguration(0)"}));
}

TEST(Preview, ATableModeSwitchRecordsItsFirstTransitionAndRevertsFromIt)
{
    sim::WorldModel m = arrangement();
    m.neverShow = true;
    // The world passes display 1 through mode 2 on its way to a table mode, which never finishes
    // showing.
    m.find(1)->intermediate = sim::IntermediateMode{2, std::nullopt, 200};
    Scene s(m);
    OvraDisplay a = s.listed(1);
    // Takes the last listed mode that carries a native number, so the edit is a switch through the
    // table.
    const OvraMode* target = nullptr;
    for (const OvraMode& mode : a.modes)
        if (mode.nativeNumber)
            target = &mode;
    ASSERT_TRUE(target);
    s.preview.start(DisplayEdit::mode(a, *target));
    s.scheduler.advance(150ms);
    // At 150 ms the passage through mode 2 has not been seen yet; by 300 ms it has, and the
    // snapshot of it is kept.
    EXPECT_FALSE(s.preview.active()->firstNativeTransition());
    s.scheduler.advance(150ms);
    ASSERT_TRUE(s.preview.active()->firstNativeTransition());
    EXPECT_EQ(s.preview.active()->firstNativeTransition()->find(1, a.key)->current()->id, 2);
    s.scheduler.advance(5000ms);
    EXPECT_FALSE(s.preview.active()->after());

    // The mode passed through is still shown, so the old one is configured again.
    s.world.edit([](sim::WorldModel& m) {
        m.neverShow = false;
        m.find(1)->intermediate.reset();
    });
    s.preview.revert();
    EXPECT_FALSE(s.preview.active());
    EXPECT_EQ(s.shownMode(1), 1);
}

TEST(Preview, KeepAfterTheModeChangedElsewhereFailsAndStaysOpen)
{
    Scene s;
    s.preview.start(DisplayEdit::mode(s.listed(1), s.modeWithID(1, 2)));
    ASSERT_TRUE(s.preview.active()->after());
    // Another client switches display 1 to mode 3 after the preview confirmed mode 2.
    s.otherClient(1, [](sim::Write& w) { w.mode = 3; });
    EXPECT_EQ(failureOf([&] { s.preview.keep(); }),
              "The previewed setting is no longer active. Revert and select a current option.");
    EXPECT_TRUE(s.preview.active());
    // An open preview, even one that cannot be kept, blocks any new preview.
    EXPECT_EQ(failureOf([&] { s.preview.start(DisplayEdit::main(s.listed(2))); }),
              "Keep or revert the current preview first.");

    // The other client's mode stays: nothing is left to restore, so no transaction runs.
    s.record();
    s.preview.revert();
    EXPECT_FALSE(s.preview.active());
    EXPECT_TRUE(s.configurationCalls().empty());
    EXPECT_EQ(s.shownMode(1), 3);
}

// A kept change is written with session scope, so it outlasts this process but not the login
// session.
TEST(Preview, KeepLastsForTheSession)
{
    Scene s;
    s.preview.start(DisplayEdit::mirror(s.listed(4), std::nullopt));
    ASSERT_TRUE(s.preview.active()->after());

    // The first completeConfiguration fails once; keep reports the failure and the preview stays
    // open for a retry, which then succeeds.
    s.world.failCall("completeConfiguration", 1000, 1);
    EXPECT_EQ(failureOf([&] { s.preview.keep(); }), "The simulated world could not apply the display change (error 1000).");
    EXPECT_TRUE(s.preview.active());

    s.preview.keep();
    EXPECT_FALSE(s.preview.active());
    sim::WorldModel seen = s.world.model();
    for (sim::Write& w : seen.writes) {
        EXPECT_EQ(w.scope, sim::Scope::Session) << "write " << w.seq;
        // Every write is given another owner; the later world's liveness check reports no owner
        // alive, so the result is what remains after this process has ended.
        w.owner = sim::Owner{424242, 1};
    }
    // As the world looks once this process has ended.
    auto later = sim::World::inMemory(seen);
    later->setLiveness([](const sim::Owner&) { return false; });
    sim::SimPlatform after(later);
    // Display 4 still has no mirror source, because the kept unmirroring survived.
    EXPECT_EQ(after.displays().mirrorSource(4), 0u);
}

TEST(Preview, RevertingAMainChangeLeavesADisplayMovedElsewhereAlone)
{
    Scene s;
    s.preview.start(DisplayEdit::main(s.listed(2)));
    ASSERT_TRUE(s.preview.active()->after());
    // Making display 2 main moved display 1 to x = -100.
    EXPECT_EQ(s.bounds(1), (Rect{-100, 0, 100, 60}));
    s.otherClient(3, [](sim::Write& w) { w.origin = Point{-300, 500}; });

    s.record();
    s.preview.revert();
    EXPECT_FALSE(s.preview.active());
    // Only displays 1 and 2, which the main change moved, are configured again; display 3's
    // origin, now set by the other client, is left alone.
    EXPECT_EQ(s.configurationCalls(),
              (std::vector<std::string>{"beginConfiguration", "configureOrigin(1)", "configureOrigin(2)",
                                        "completeConfiguration(0)"}));
    EXPECT_EQ(s.bounds(1), (Rect{0, 0, 100, 60}));
    EXPECT_EQ(s.bounds(2), (Rect{100, 0, 80, 40}));
    EXPECT_EQ(s.bounds(3), (Rect{-300, 500, 50, 30}));
}

// An unconfirmed mirror is reverted only while display 2's mirror source is still the one the
// preview set; if another client changed it, revert makes no call.
TEST(Preview, AnUnconfirmedMirrorIsUndoneOnlyWhileTheSourceIsStillTheOldOne)
{
    struct Case {
        const char* name;
        bool otherMirrors;
        std::vector<std::string> calls;
    } cases[] = {
        {"unchanged", false, {"beginConfiguration", "configureMirror(2)", "completeConfiguration(0)"}},
        {"mirrored elsewhere meanwhile", true, {}},
    };
    for (const Case& c : cases) {
        Scene s;
        s.world.edit([](sim::WorldModel& m) { m.neverShow = true; });
        s.preview.start(DisplayEdit::mirror(s.listed(2), s.listed(1)));
        s.scheduler.advance(5000ms);
        ASSERT_FALSE(s.preview.active()->after()) << c.name;
        if (c.otherMirrors)
            s.otherClient(2, [](sim::Write& w) { w.mirror = 3; });
        s.record();
        s.preview.revert();
        EXPECT_FALSE(s.preview.active()) << c.name;
        EXPECT_EQ(s.configurationCalls(), c.calls) << c.name;
    }
}

// A failing configuration call during start, or a failing call during revert, must leave the
// preview exactly as it was.
TEST(Preview, FailuresLeaveThePreviewAsItWas)
{
    Scene s;
    s.world.failCall("configureMode", 1001, 1);
    EXPECT_EQ(failureOf([&] { s.preview.start(DisplayEdit::mode(s.listed(1), s.modeWithID(1, 2))); }),
              "The simulated world could not select this display mode (error 1001).");
    EXPECT_FALSE(s.preview.active());
    // A start that fails schedules no check.
    EXPECT_EQ(s.scheduler.pendingCount(), 0u);

    s.preview.start(DisplayEdit::mode(s.listed(1), s.modeWithID(1, 2)));
    s.world.failCall("configureMode", 1000, 1);
    EXPECT_EQ(failureOf([&] { s.preview.revert(); }), "The simulated world could not restore the display mode (error 1000).");
    EXPECT_TRUE(s.preview.active());
    // A failing display count also stops the revert before anything changes.
    s.world.failCall("onlineDisplays", 1000, 1);
    EXPECT_EQ(failureOf([&] { s.preview.revert(); }), "The simulated world could not count online displays (error 1000).");
    EXPECT_TRUE(s.preview.active());
    s.preview.revert();
    EXPECT_FALSE(s.preview.active());
    EXPECT_EQ(s.shownMode(1), 1);

    // Keep and revert without a preview do nothing.
    s.record();
    // With no preview open, keep and revert make no platform call at all.
    s.preview.keep();
    s.preview.revert();
    EXPECT_TRUE(s.world.calls().empty());
}

TEST(Preview, ChecksStopOnceThePreviewEndsOrIsGone)
{
    Scene s;
    // A 10 s delay keeps the change from showing, so checks would still be running if anything
    // scheduled them.
    s.world.edit([](sim::WorldModel& m) { m.delayMs = 10000; });
    s.preview.start(DisplayEdit::mode(s.listed(1), s.modeWithID(1, 2)));
    s.preview.revert();
    s.record();
    s.scheduler.advance(3000ms);
    EXPECT_EQ(s.snapshots(), 0);

    // Destroying an open preview must also stop the checks it scheduled.
    auto owned = std::make_unique<DisplayPreview>();
    owned->start(DisplayEdit::mode(s.listed(1), s.modeWithID(1, 2)));
    owned.reset();
    s.record();
    s.scheduler.advance(3000ms);
    EXPECT_EQ(s.snapshots(), 0);
}

} // namespace
} // namespace vantile

/*
 * Tests BrightnessControl through PictureRig over a simulated world. Each display reads and writes
 * brightness through one route: the laptop backlight, DDC/CI over I2C, or software dimming with an
 * overlay window, and otherwise it reports "Unavailable". rig.run drives an async call to
 * completion and returns its value or failure. The tests cover route choice, refusals,
 * confirmation of writes, newer writes and cancellation stopping older ones while they wait on the
 * bus, the overlay's lifecycle across reconcile and shutdown, and per-feature adjustment tickets.
 */
#include "picture_rig.h"

#include <thread>

namespace vantile::test {
namespace {

// ---- routes ----

struct RouteCase {
    const char* name;
    DisplayID display;
    // An optional edit applied to the simulated world before the rig is built.
    std::function<void(sim::WorldModel&)> world;
    bool overlays = true;
    bool composited = true;
    // When set, shutdown is called before the read.
    bool shutDown = false;
    BrightnessSample expected;
};

// A display that mirrors or is mirrored, a rig after shutdown, a rig without a compositor or
// without overlays, and an unknown ID (9) all read as Unavailable at 1.0. A bare display offering
// software dimming reads 1.0 because nothing is dimmed yet.
TEST(BrightnessRoutes, EachDisplayReadsThroughItsRoute)
{
    auto mirrorBare = [](sim::WorldModel& w) { w.find(kBare)->mirrorSource = kPanel; };
    auto mirroredByBare = [](sim::WorldModel& w) {
        // The bare display as a mirror source: in a mirror set all the same.
        w.find(kBare)->origin = {0, 0};
        w.find(kPanel)->mirrorSource = kBare;
        w.find(kPanel)->backlight.reset();
    };
    // With the backlight function's name removed, the panel falls back to software dimming.
    auto noBacklightName = [](sim::WorldModel& w) { w.missing = {"DisplayServicesGetBrightness"}; };
    const RouteCase cases[] = {
        {"backlit panel", kPanel, {}, true, true, false, {0.5, "laptop backlight"}},
        {"DDC/CI monitor", kMonitor, {}, true, true, false, {0.5, "DDC/CI backlight"}},
        {"bare display", kBare, {}, true, true, false, {1.0, "Software dimming"}},
        {"bare display mirrored", kBare, mirrorBare, true, true, false, {1.0, "Unavailable"}},
        {"bare display as a mirror source", kBare, mirroredByBare, true, true, false, {1.0, "Unavailable"}},
        {"after shutdown", kPanel, {}, true, true, true, {1.0, "Unavailable"}},
        {"after shutdown, monitor", kMonitor, {}, true, true, true, {1.0, "Unavailable"}},
        {"backlight name missing", kPanel, noBacklightName, true, true, false, {1.0, "Software dimming"}},
        {"not composited", kBare, {}, true, false, false, {1.0, "Unavailable"}},
        {"no overlays", kBare, {}, false, true, false, {1.0, "Unavailable"}},
        {"offline", 9, {}, true, true, false, {1.0, "Unavailable"}},
    };
    for (const RouteCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh world and rig per case, so one case's edits do not leak into the next.
        sim::WorldModel w = pictureWorld();
        if (c.world)
            c.world(w);
        PictureRig rig(w, c.overlays);
        rig.overlays.composited = c.composited;
        if (c.shutDown)
            rig.bc().shutdown();
        auto read = rig.run(rig.bc().read(c.display));
        ASSERT_TRUE(read.value);
        EXPECT_EQ(*read.value, c.expected);
        EXPECT_TRUE(rig.tidy());
    }
}

// Without a compositor, software dimming is refused. Values above 1 and NaN get the range message.
// After shutdown every write reports a disconnected display, and reconcile with no displays does
// not change that.
TEST(BrightnessRoutes, WritesAfterShutdownOrWithoutRouteFail)
{
    PictureRig rig;
    rig.overlays.composited = false;
    EXPECT_EQ(rig.run(rig.bc().set(kBare, 0.5)).failure(), "Software dimming requires a display with its own desktop.");
    EXPECT_EQ(rig.run(rig.bc().set(kPanel, 1.5)).failure(), "Choose a value between 0% and 100%.");
    EXPECT_EQ(rig.run(rig.bc().set(kPanel, std::nan(""))).failure(), "Choose a value between 0% and 100%.");
    rig.bc().shutdown();
    EXPECT_EQ(rig.run(rig.bc().set(kPanel, 0.5)).failure(), "The selected display disconnected.");
    rig.bc().reconcile({});
    EXPECT_EQ(rig.run(rig.bc().set(kPanel, 0.5)).failure(), "The selected display disconnected.");
}

// reconcile keeps only the listed displays. A display left out reads as Unavailable and refuses
// writes, while the listed monitor keeps its DDC/CI route.
TEST(BrightnessRoutes, DisplaysOutsideTheActiveSetHaveNoEntry)
{
    PictureRig rig;
    rig.bc().reconcile({kMonitor});
    EXPECT_EQ(rig.run(rig.bc().read(kPanel)).value->method, "Unavailable");
    EXPECT_EQ(rig.run(rig.bc().set(kPanel, 0.5)).failure(), "The selected display disconnected.");
    EXPECT_EQ(rig.run(rig.bc().read(kMonitor)).value->method, "DDC/CI backlight");
}

// ---- hardware writes ----

TEST(BrightnessWrites, BacklightAndMonitorConfirmTheirValues)
{
    // The backlight answers with a float, so 0.8 comes back within 1e-6. The monitor stores 0.3 as
    // 30 in feature 0x10.
    PictureRig rig;
    auto panel = rig.run(rig.bc().set(kPanel, 0.8));
    ASSERT_TRUE(panel.value) << panel.failure();
    EXPECT_NEAR(panel.value->value, 0.8, 1e-6) << "the backlight keeps a float";
    EXPECT_EQ(panel.value->method, "laptop backlight");
    auto monitor = rig.run(rig.bc().set(kMonitor, 0.3));
    ASSERT_TRUE(monitor.value) << monitor.failure();
    EXPECT_DOUBLE_EQ(monitor.value->value, 0.3);
    EXPECT_EQ(monitor.value->method, "DDC/CI backlight");
    EXPECT_EQ(rig.monitorValue(0x10), 30);
    EXPECT_TRUE(rig.tidy());
}

TEST(BrightnessWrites, UnconfirmedWritesNameTheirRoute)
{
    sim::WorldModel w = pictureWorld();
    // A backlight that never shows a written value on read, and a monitor that settles too slowly,
    // leave each write unconfirmed. The failure message names the route that was used.
    w.find(kPanel)->backlight->showsOnRead = 0;
    PictureRig rig(w);
    rig.editMonitor([](sim::SimMonitor& m) { m.settleMs = 1000; });
    EXPECT_EQ(rig.run(rig.bc().set(kPanel, 0.8)).failure(), "The display could not confirm the change through laptop backlight.");
    EXPECT_EQ(rig.run(rig.bc().set(kMonitor, 0.8)).failure(), "The display could not confirm the change through DDC/CI.");
    EXPECT_TRUE(rig.tidy());
}

TEST(BrightnessWrites, ANewerWriteSupersedesOneWaitingOnTheBus)
{
    // The first read creates the monitor's entry, and clearing the transcript leaves only this
    // test's traffic in rig.sets().
    PictureRig rig;
    ASSERT_EQ(rig.run(rig.bc().read(kMonitor)).value->method, "DDC/CI backlight");
    rig.i2c().clearTranscript();

    // While the first write waits for the monitor's reply, the slider moves on: the second
    // write takes its ticket on the main thread.
    std::shared_ptr<Outcome<BrightnessSample>> second;
    std::atomic<bool> taken{false};
    // When the first write starts waiting, the hook posts the second write to the scheduler. It
    // then keeps the waiting thread blocked, for up to 5 s, until a later post shows that the
    // second write has taken its ticket. That makes the first write's ticket stale before it
    // resumes.
    rig.clock.onNextWait([&] {
        rig.scheduler.post([&] {
            second = rig.start(rig.bc().set(kMonitor, 0.3));
            rig.scheduler.post([&] { taken = true; });
        });
        for (int i = 0; i < 5000 && !taken; ++i)
            std::this_thread::sleep_for(1ms);
    });
    auto first = rig.run(rig.bc().set(kMonitor, 0.8));
    ASSERT_TRUE(taken);
    ASSERT_TRUE(second && second->done);
    EXPECT_EQ(first.failure(), "cancelled");
    ASSERT_TRUE(second->value) << second->failure();
    EXPECT_EQ(*second->value, (BrightnessSample{0.3, "DDC/CI backlight"}));
    // Only the newer value ever reached the monitor.
    EXPECT_EQ(rig.sets(), std::vector<std::string>{"10 00 1E"});
    EXPECT_EQ(rig.monitorValue(0x10), 30);
    EXPECT_TRUE(rig.tidy());
}

// The first read records the entry for the original monitor, so the test can see that a new one
// replaces it.
TEST(BrightnessWrites, AMonitorSwappedUnderTheIdentifierCancelsTheWrite)
{
    PictureRig rig;
    ASSERT_EQ(rig.run(rig.bc().read(kMonitor)).value->value, 0.5);
    const void* before = BrightnessControlProbe::entry(rig.bc(), kMonitor);

    // Another monitor of the same model takes the display's place while the write looks for its bus.
    rig.world().beforeCall("i2cFramebuffers", 1, [](sim::WorldModel& m) {
        m.find(kMonitor)->serial = kSerial + 1;
        auto& other = *m.framebuffers.at(1).buses.at(0).monitor;
        other.edid = sim::makeEdid(kVendor, kModel, kSerial + 1, "Studio 27 4K");
        other.find(0x10)->current = 70;
    });
    rig.i2c().clearTranscript();
    EXPECT_EQ(rig.run(rig.bc().set(kMonitor, 0.8)).failure(), "cancelled");
    EXPECT_TRUE(rig.sets().empty());

    auto again = rig.run(rig.bc().read(kMonitor));
    EXPECT_EQ(*again.value, (BrightnessSample{0.7, "DDC/CI backlight"}));
    EXPECT_NE(BrightnessControlProbe::entry(rig.bc(), kMonitor), before) << "a new entry for the new monitor";
    EXPECT_TRUE(rig.tidy());
}

TEST(BrightnessWrites, ACancelledTaskStopsItsWrite)
{
    PictureRig rig;
    ASSERT_TRUE(rig.run(rig.bc().read(kMonitor)).value);
    rig.i2c().clearTranscript();
    async::TaskHandle handle;
    std::atomic<bool> cancelled{false};
    // The hook cancels the task from the main thread while the write waits, and keeps the waiting
    // thread blocked until the cancel has run.
    rig.clock.onNextWait([&] {
        rig.scheduler.post([&] {
            handle.cancel();
            cancelled = true;
        });
        for (int i = 0; i < 5000 && !cancelled; ++i)
            std::this_thread::sleep_for(1ms);
    });
    std::string failure;
    // The set's CancellationError is caught inside the task, so failure records that cancellation
    // reached the awaiting code.
    auto body = [&]() -> async::Task<> {
        try {
            co_await rig.bc().set(kMonitor, 0.8);
        } catch (const async::CancellationError&) {
            failure = "cancelled";
        }
    };
    handle = async::spawn(body);
    rig.scheduler.runUntilIdle();
    EXPECT_EQ(failure, "cancelled");
    EXPECT_TRUE(rig.sets().empty());
    EXPECT_TRUE(rig.tidy());
}

// ---- software dimming ----

TEST(SoftwareDimming, ValuesBecomeLevelsAndOpacities)
{
    // Level 0 is raised to 0.05 and the overlay's opacity is 1 − level, so 0.95 here and 0.6 for
    // 0.4. Level 1.0 closes the overlay. The log shows one create, with each set applying the
    // frame, the opacity and bringing the overlay to the front.
    PictureRig rig;
    const platform::Rect frame{3432, 0, 1280, 800};

    auto dark = rig.run(rig.bc().set(kBare, 0.0));
    EXPECT_EQ(*dark.value, (BrightnessSample{0.05, "Software dimming"})) << "never a black screen";
    ASSERT_EQ(rig.overlays.open().size(), 1u);
    auto overlay = rig.overlays.open()[0];
    EXPECT_EQ(overlay->frame, frame);
    EXPECT_DOUBLE_EQ(overlay->opacity, 0.95);
    EXPECT_TRUE(overlay->front);
    EXPECT_EQ(*rig.run(rig.bc().read(kBare)).value, (BrightnessSample{0.05, "Software dimming"}));

    auto dim = rig.run(rig.bc().set(kBare, 0.4));
    EXPECT_EQ(*dim.value, (BrightnessSample{0.4, "Software dimming"}));
    EXPECT_DOUBLE_EQ(overlay->opacity, 0.6);
    EXPECT_EQ(rig.overlays.made.size(), 1u) << "the same overlay is reused";

    auto full = rig.run(rig.bc().set(kBare, 1.0));
    EXPECT_EQ(*full.value, (BrightnessSample{1.0, "Software dimming"}));
    EXPECT_TRUE(overlay->closed);
    EXPECT_EQ(*rig.run(rig.bc().read(kBare)).value, (BrightnessSample{1.0, "Software dimming"}));
    EXPECT_EQ(rig.overlays.log, (std::vector<std::string>{"create 3432 0 1280 800", "frame 3432 0 1280 800",
                                                           "opacity 0.95", "front", "frame 3432 0 1280 800",
                                                           "opacity 0.6", "front", "close"}));
}

TEST(SoftwareDimming, AMirroredDisplayRefusesAndClosesItsOverlay)
{
    PictureRig rig;
    ASSERT_TRUE(rig.run(rig.bc().set(kBare, 0.5)).value);
    // Mirroring the bare display after it was dimmed makes the next set refuse and close the
    // existing overlay.
    rig.world().edit([](sim::WorldModel& m) { m.find(kBare)->mirrorSource = kPanel; });
    EXPECT_EQ(rig.run(rig.bc().set(kBare, 0.5)).failure(), "Software dimming requires a display with its own desktop.");
    EXPECT_TRUE(rig.overlays.open().empty());
    EXPECT_EQ(*rig.run(rig.bc().read(kBare)).value, (BrightnessSample{1.0, "Unavailable"}));
}

TEST(SoftwareDimming, ReconcileFollowsTheScreenAndClosesForDisplaysThatLeave)
{
    PictureRig rig;
    ASSERT_TRUE(rig.run(rig.bc().set(kBare, 0.5)).value);
    // Moving the display's origin and then reconciling re-frames the open overlay at the new
    // position with a redisplay, and the level is kept.
    rig.world().edit([](sim::WorldModel& m) { m.find(kBare)->origin = {0, 982}; });
    rig.bc().reconcile({kPanel, kMonitor, kBare});
    ASSERT_EQ(rig.overlays.open().size(), 1u);
    EXPECT_EQ(rig.overlays.log.back(), "frame 0 982 1280 800 redisplay");
    EXPECT_EQ(*rig.run(rig.bc().read(kBare)).value, (BrightnessSample{0.5, "Software dimming"}));

    // The compositor went away: the overlay closes rather than turning the screen black.
    rig.overlays.composited = false;
    rig.bc().reconcile({kPanel, kMonitor, kBare});
    EXPECT_TRUE(rig.overlays.open().empty());
    EXPECT_EQ(*rig.run(rig.bc().read(kBare)).value, (BrightnessSample{1.0, "Unavailable"}));

    // Back again, the next read offers the overlay anew.
    rig.overlays.composited = true;
    // Once composited again, the display offers software dimming at 1.0; the earlier 0.5 is not
    // restored.
    EXPECT_EQ(*rig.run(rig.bc().read(kBare)).value, (BrightnessSample{1.0, "Software dimming"}));
    ASSERT_TRUE(rig.run(rig.bc().set(kBare, 0.5)).value);
    // A reconcile that leaves out the bare display closes its overlay, and shutdown leaves no
    // overlay open.
    rig.bc().reconcile({kPanel, kMonitor});
    EXPECT_TRUE(rig.overlays.open().empty());
    ASSERT_TRUE(rig.run(rig.bc().set(kMonitor, 0.5)).value);
    rig.bc().shutdown();
    EXPECT_TRUE(rig.overlays.open().empty());
}

TEST(SoftwareDimming, ShutdownClosesEveryOverlay)
{
    PictureRig rig;
    ASSERT_TRUE(rig.run(rig.bc().set(kBare, 0.3)).value);
    rig.bc().shutdown();
    EXPECT_TRUE(rig.overlays.open().empty());
    EXPECT_EQ(*rig.run(rig.bc().read(kBare)).value, (BrightnessSample{1.0, "Unavailable"}));
}

// ---- tickets ----

TEST(AdjustmentTickets, NewerTicketsAndCancelsMakeOlderOnesStale)
{
    // The read creates the monitor's connection, so the probe can fetch it.
    PictureRig rig;
    ASSERT_TRUE(rig.run(rig.bc().read(kMonitor)).value);
    auto connection = BrightnessControlProbe::connection(rig.bc(), kMonitor);
    ASSERT_TRUE(connection);
    // supersedeWrites issues a ticket per feature code, and a newer one for the same code makes
    // the older stale. Feature 0x62 keeps its own ticket.
    const AdjustmentTicket first = connection->supersedeWrites(0x12);
    const AdjustmentTicket volume = connection->supersedeWrites(0x62);
    EXPECT_TRUE(connection->matches(first));
    const AdjustmentTicket second = connection->supersedeWrites(0x12);
    EXPECT_FALSE(connection->matches(first));
    EXPECT_TRUE(connection->matches(second));
    EXPECT_TRUE(connection->matches(volume)) << "features are independent";
    // Cancelling a stale ticket has no effect; cancelling the current one makes it stale too, and
    // after that matches(std::nullopt) holds.
    connection->cancel(first); // stale: changes nothing
    EXPECT_TRUE(connection->matches(second));
    connection->cancel(second);
    EXPECT_FALSE(connection->matches(second));
    EXPECT_TRUE(connection->matches(std::nullopt));
    // A reconcile without the monitor retires the connection, after which not even std::nullopt
    // matches.
    rig.bc().reconcile({kPanel});
    EXPECT_FALSE(connection->matches(std::nullopt)) << "retired";
}

} // namespace
} // namespace vantile::test

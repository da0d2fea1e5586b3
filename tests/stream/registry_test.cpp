/*
 * Drives DisplayStreams through a StreamScene, a small simulated world running in virtual time,
 * and checks what opening, stopping, reconciling and failing routes do to the set of streams, the
 * fake windows and the capture calls. Each test opens routes with open, which runs
 * DisplayStreams::open in a spawned task. It then calls settle or advance so the scheduler runs
 * the posted work before anything is checked. An open's outcome is read as the error's sentence,
 * or an empty string on success, and onError and onChange show up as the scene's errors and
 * changes.
 */
#include "stream_scene.h"

#include <gtest/gtest.h>

namespace vantile {
namespace {

namespace sim = platform::sim;
using namespace std::chrono_literals;

using test::StreamScene;

// Every refusal names its reason before anything is opened; access is asked only once the
// route itself is possible.
TEST(DisplayStreams, RefusalsAndTheCallsBeforeThem)
{
    // Each case gives a source, an optional destination, the capture access the world reports,
    // whether display 2 is first taken by a stream from 3, the expected sentence and the capture
    // calls expected in order. Every refusal case expects no capture calls, even "onto itself"
    // with access denied, so the route checks run before access is asked.
    const struct {
        const char* name;
        DisplayID source;
        std::optional<DisplayID> destination;
        sim::CaptureAccess access;
        bool takeDestination;
        std::string outcome;
        std::vector<std::string> calls; // capture calls, in order
    } cases[] = {
        {"no screen", 4, std::nullopt, sim::CaptureAccess::Granted, false, "The source display is unavailable.", {}},
        {"unknown display", 9, std::nullopt, sim::CaptureAccess::Granted, false, "The source display is unavailable.", {}},
        {"onto itself", 1, 1, sim::CaptureAccess::Denied, false, "Choose a different display for full-screen streaming.", {}},
        {"destination without a screen", 1, 4, sim::CaptureAccess::Granted, false, "The destination display is unavailable.", {}},
        {"destination taken", 1, 2, sim::CaptureAccess::Granted, true,
         "This destination already has a stream. Stop that stream before opening another here.", {}},
        {"access denied", 1, std::nullopt, sim::CaptureAccess::Denied, false,
         "The simulated world does not allow Vantile to record the screen. Allow it, then reopen Vantile.",
         {"capturePreflight", "captureRequest"}},
        {"access on request", 1, std::nullopt, sim::CaptureAccess::OnRequest, false, "",
         {"capturePreflight", "captureRequest", "shareableContent", "captureMakeStream(1)", "captureAddOutput(1)", "captureStart(1)", "captureFrame(1)"}},
        {"access granted", 3, 2, sim::CaptureAccess::Granted, false, "",
         {"capturePreflight", "shareableContent", "captureMakeStream(3)", "captureAddOutput(3)", "captureStart(3)", "captureFrame(3)"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StreamScene s;
        // Display 2 is taken by a stream from 3 before recordCalls is switched on, so that
        // stream's own capture calls are not among those compared.
        if (c.takeDestination) {
            s.open(3, 2);
            s.settle();
        }
        // Access is set only after the setup open, so each case's access applies just to the open
        // under test.
        s.world.edit([&](sim::WorldModel& m) { m.captureAccess = c.access; });
        s.world.recordCalls(true);
        const auto opening = s.open(c.source, c.destination);
        s.settle();
        EXPECT_EQ(opening.result(), c.outcome);
        std::vector<std::string> calls;
        // Only calls starting with "capture" and the shareableContent call are compared; any other
        // world call is ignored.
        for (const std::string& call : s.world.calls())
            if (call.rfind("capture", 0) == 0 || call == "shareableContent")
                calls.push_back(call);
        EXPECT_EQ(calls, c.calls);
        // A refused or failed open leaves nothing streaming, except that the stream from 3 to 2
        // set up for the taken-destination case keeps running.
        EXPECT_EQ(s.streams->isStreaming(), c.outcome.empty() || c.takeDestination);
    }
}

TEST(DisplayStreams, TheSamePictureInPictureTwiceIsOneSession)
{
    StreamScene s;
    const auto first = s.open(1);
    s.settle();
    const auto second = s.open(1);
    s.settle();
    EXPECT_EQ(first.result(), "");
    EXPECT_EQ(second.result(), "");
    // Opening the same picture-in-picture again reuses it: one surface is made and brought to the
    // front on each open, and there is one change and one running capture.
    ASSERT_EQ(s.surfaces.made.size(), 1u);
    EXPECT_EQ(s.surfaces.made[0]->fronted, 2);
    EXPECT_EQ(s.changes, 1);
    EXPECT_EQ(s.counters().running, 1);
}

TEST(DisplayStreams, StopEndsEveryRouteOfTheSource)
{
    StreamScene s;
    // The three opens run unsettled in one batch, and the test relies on the surfaces being made
    // in this order: made[0] and made[1] are the two routes of display 1 and made[2] the one of
    // display 3.
    s.open(1);
    s.open(1, 2);
    s.open(3);
    s.settle();
    EXPECT_EQ(s.streams->activeSources(), (std::set<DisplayID>{1, 3}));
    s.changes = 0;
    s.streams->stop(1);
    EXPECT_EQ(s.streams->activeSources(), (std::set<DisplayID>{3}));
    EXPECT_TRUE(s.surfaces.made[0]->closedByCall);
    EXPECT_TRUE(s.surfaces.made[1]->closedByCall);
    EXPECT_FALSE(s.surfaces.made[2]->closedByCall);
    // stop reports one change for each route it ends, two here, at once; the capture counts as
    // stopped only after settle runs the posted work.
    EXPECT_EQ(s.changes, 2);
    s.settle();
    EXPECT_EQ(s.counters().running, 1);
    s.streams->stopAll();
    EXPECT_FALSE(s.streams->isStreaming());
    s.settle();
    EXPECT_EQ(s.counters().running, 0);
    // Stopping by call raises no error message.
    EXPECT_TRUE(s.errors.empty());
}

TEST(DisplayStreams, ADestinationGoingOfflineGivesOneMessage)
{
    StreamScene s;
    s.open(1, 2);
    s.open(1);
    s.settle();
    // With display 2 offline, reconcile is given the displays still present. Calling it twice
    // checks that the route to 2 is dropped and reported once, while the picture-in-picture of 1
    // survives.
    s.world.edit([](sim::WorldModel& m) { m.find(2)->online = false; });
    s.streams->reconcile({1, 3});
    s.streams->reconcile({1, 3});
    EXPECT_EQ(s.errors, (std::vector<QString>{QStringLiteral("The display stream closed because a selected display disconnected.")}));
    EXPECT_EQ(s.streams->activeSources(), (std::set<DisplayID>{1}));
}

// The streams follow a mode change of the source: the capture size follows the new mode.
TEST(DisplayStreams, ReconcileRefitsTheOpenStreams)
{
    StreamScene s;
    s.open(1, 2);
    s.settle();
    // The edit replaces display 1's second mode with a 1024 × 640 one and selects it. These pixels
    // fit the 1280 × 800 destination, so the capture takes them unscaled after a single capture
    // update.
    s.world.edit([](sim::WorldModel& m) { m.find(1)->modes[1] = test::mode(2, 1024, 640, 1024, 640, 60); m.find(1)->currentMode = 2; });
    s.streams->reconcile({1, 2, 3});
    s.settle();
    EXPECT_EQ(s.counters().updates, 1);
    s.advance(20ms);
    EXPECT_EQ(s.surfaces.made[0]->shown->width, 1024);
    EXPECT_TRUE(s.errors.empty());
}

TEST(DisplayStreams, ClosingTheWindowEndsTheStreamQuietly)
{
    StreamScene s;
    s.open(1);
    s.settle();
    s.changes = 0;
    // personCloses runs the close handler that the session installed. The route ends without the
    // session calling close, with one change and no error.
    s.surfaces.made[0]->personCloses();
    EXPECT_FALSE(s.streams->isStreaming());
    EXPECT_FALSE(s.surfaces.made[0]->closedByCall);
    EXPECT_EQ(s.changes, 1);
    EXPECT_TRUE(s.errors.empty());
    s.settle();
    EXPECT_EQ(s.counters().running, 0);
}

TEST(DisplayStreams, AWindowClosedDuringTheStartLetsOpenReturnNormally)
{
    StreamScene s;
    // The hook posts the close when shareableContent is called, so the window closes while open is
    // still suspended; open must still finish without error and leave no stream or running
    // capture.
    s.world.beforeCall("shareableContent", 1, [&](sim::WorldModel&) { s.scheduler.post([&] { s.surfaces.made[0]->personCloses(); }); });
    const auto opening = s.open(1);
    s.settle();
    EXPECT_EQ(opening.result(), "");
    EXPECT_FALSE(s.streams->isStreaming());
    EXPECT_TRUE(s.errors.empty());
    EXPECT_EQ(s.counters().running, 0);
}

TEST(DisplayStreams, AFailedStartEndsTheRouteAndThrows)
{
    StreamScene s;
    // captureStart is made to fail with -3801, and the open's sentence quotes that code. The
    // window made for the route is closed by call.
    s.world.failCall("captureStart", -3801);
    const auto opening = s.open(1);
    s.settle();
    EXPECT_EQ(opening.result(), "The screen capture failed (capture error -3801).");
    EXPECT_FALSE(s.streams->isStreaming());
    EXPECT_TRUE(s.surfaces.made[0]->closedByCall);
    EXPECT_EQ(s.changes, 2); // added, then ended
}

TEST(DisplayStreams, ACaptureFailureWhileRunningIsReportedOnce)
{
    StreamScene s;
    s.open(1);
    s.settle();
    // The failure is set only once the stream runs, so it hits a frame delivered during the 100 ms
    // advance; it is reported once through onError and the route is gone.
    s.world.failCall("captureFrame", -3821, 1);
    s.advance(100ms);
    EXPECT_EQ(s.errors, (std::vector<QString>{QStringLiteral("The screen capture failed (capture error -3821).")}));
    EXPECT_FALSE(s.streams->isStreaming());
}

} // namespace
} // namespace vantile

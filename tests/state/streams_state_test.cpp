/*
 * Checks how OvraState starts and ends display streams in a test Scene that uses fake stream
 * windows. The cases are a refused source and destination pair, a display value that is no longer
 * listed, one change signal per added stream, a destination that goes offline, and a capture that
 * fails after the stream began. Each test gives the fake surfaces before start(), then runs queued
 * work with runUntilIdle or advance before it checks the recorded messages, the notice and the
 * streaming sources.
 */
#include "scene.h"

#include "stream/stream_scene.h"

#include <gtest/gtest.h>

namespace vantile {
namespace {

using test::Scene;
namespace sim = platform::sim;
using namespace std::chrono_literals;

// Expected both as the last shown message and as the state's notice once the destination goes
// offline.
const QString kDisconnected = QStringLiteral("The display stream closed because a selected display disconnected.");

TEST(OvraStateStreams, StartStreamReportsFailuresAndPublishesStreams)
{
    Scene s;
    test::FakeSurfaces surfaces;
    // Giving the fake surfaces before start() records the windows the streams open in
    // surfaces.made, which the test reads after stop().
    s.ovra().setStreamWindows(&surfaces, nullptr);
    s.ovra().start();
    int changes = 0;
    QObject::connect(&s.ovra(), &OvraState::changed, [&] { ++changes; });

    // Display 1 as both source and destination means full screen onto itself; it is refused with
    // exactly one message.
    s.ovra().startStream(s.listed(1), s.listed(1));
    s.scheduler.runUntilIdle();
    EXPECT_EQ(s.messages, (std::vector<QString>{QStringLiteral("Choose a different display for full-screen streaming.")}));

    // A display value that is no longer listed under its key starts nothing and says nothing.
    OvraDisplay stale = s.listed(2);
    stale.key = QStringLiteral("session-2-0-0-0");
    s.ovra().startStream(stale, std::nullopt);
    s.scheduler.runUntilIdle();
    EXPECT_FALSE(s.ovra().isStreaming());
    EXPECT_EQ(s.messages.size(), 1u);

    // Reset so the count covers only the two streams added below.
    changes = 0;
    s.ovra().startStream(s.listed(2), std::nullopt);
    // Display 2 streams as picture-in-picture and display 1 full screen onto display 3, so two
    // sources are live afterwards.
    s.ovra().startStream(s.listed(1), s.listed(3));
    s.scheduler.runUntilIdle();
    EXPECT_EQ(s.ovra().streamingSources(), (std::set<DisplayID>{1, 2}));
    EXPECT_EQ(changes, 2) << "the views redraw once per added stream";

    // The destination goes: one message, and the picture-in-picture stream stays.
    s.world.edit([](sim::WorldModel& m) { m.find(3)->online = false; });
    s.ovra().reload();
    // A second reload must not repeat the message, which is why the count stays at 2.
    s.ovra().reload();
    EXPECT_EQ(s.messages.back(), kDisconnected);
    EXPECT_EQ(s.messages.size(), 2u);
    EXPECT_EQ(s.ovra().notice(), kDisconnected);
    // Only the stream whose destination, display 3, went offline ends; display 2 had no
    // destination.
    EXPECT_EQ(s.ovra().streamingSources(), (std::set<DisplayID>{2}));

    s.ovra().stop();
    EXPECT_FALSE(s.ovra().isStreaming());
    // stop() closes the window by call rather than leaving it to the user.
    EXPECT_TRUE(surfaces.made.back()->closedByCall);
    s.scheduler.runUntilIdle();
    // After the queued teardown runs, the platform's capture has no running sessions left.
    EXPECT_EQ(s.installed.platform().screenCapture().counters().running, 0);
}

TEST(OvraStateStreams, ACaptureFailureAfterTheStartBecomesTheNotice)
{
    Scene s;
    test::FakeSurfaces surfaces;
    s.ovra().setStreamWindows(&surfaces, nullptr);
    s.ovra().start();
    s.ovra().startStream(s.listed(1), std::nullopt);
    s.scheduler.runUntilIdle();
    // Makes captureFrame fail with -3821; the 100 ms advance lets a frame capture run, and that
    // code appears in the message.
    s.world.failCall("captureFrame", -3821, 1);
    s.advance(100ms);
    EXPECT_EQ(s.messages, (std::vector<QString>{QStringLiteral("The screen capture failed (capture error -3821).")}));
    EXPECT_FALSE(s.ovra().isStreaming());
}

} // namespace
} // namespace vantile

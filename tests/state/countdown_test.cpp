/*
 * Tests the preview countdown that follows a display change. A change that differs from the
 * current setting opens a preview, presents a confirmation and counts down fifteen seconds on the
 * scheduler's monotonic clock. Unless the user keeps the change, it is then reverted. Previewing
 * sets display 1 into its second mode with reloads cleared. Tests move time with advance(), inject
 * platform failures and foreign writes through the simulated world, and check presented and closed
 * counts, messages, shown modes and refresh times. A finish that cannot complete leaves the
 * preview open at zero with no timer, waiting for the user to finish again.
 */
#include "scene.h"

#include <gtest/gtest.h>

namespace vantile {
namespace {

using namespace std::chrono_literals;
using test::Scene;
namespace sim = platform::sim;

const QString kNoLongerActive = "The previewed setting is no longer active. Revert and select a current option.";
// This is the message produced when the world's onlineDisplays call fails with platform::kFailure.
const QString kListingFailed = "The simulated world could not count online displays (error 1000).";

// Display A previewed in its second mode.
struct Previewing : Scene {
    Previewing()
    {
        ovra().start();
        reloads.clear();
        ovra().changeMode(listed(1), modeWithID(1, 2));
    }
    bool open() { return OvraStateProbe::preview(ovra()).active() != nullptr; }
    // A cancelled task ends on the next turn of the event loop.
    bool countdownRunning()
    {
        // Running until idle first lets a cancelled timer task finish before its handle is read.
        scheduler.runUntilIdle();
        const async::TaskHandle& task = OvraStateProbe::timerTask(ovra());
        return task && !task.isDone();
    }
};

TEST(Countdown, CountsDownFifteenSecondsOnTheMonotonicClockThenReverts)
{
    Previewing s;
    ASSERT_TRUE(s.open());
    EXPECT_EQ(s.shownMode(1), 2);
    EXPECT_EQ(s.ovra().countdown(), 15);
    // The change presented the confirmation once, and the count starts at 15.
    EXPECT_EQ(s.presented, 1);

    std::vector<int> shown;
    // Only distinct countdown values are recorded, so repeated signals at the same value do not
    // show up twice.
    QObject::connect(s.state.get(), &OvraState::countdownChanged, [&] {
        if (s.ovra().countdown() && (shown.empty() || shown.back() != *s.ovra().countdown()))
            shown.push_back(*s.ovra().countdown());
    });
    // Each pass waits 999 ms, where the value is still 15 - second, then 1 ms to tick. For
    // example, pass 0 reads 15, then drops to 14 at 1000 ms. Pass 14 reads 1, and its final
    // millisecond reaches 15000 ms, where the change is reverted.
    for (int second = 0; second < 15; ++second) {
        s.advance(999ms);
        EXPECT_EQ(s.ovra().countdown(), 15 - second) << second;
        s.advance(1ms);
        // Moving the wall clock neither ends the preview nor holds it open.
        if (second == 4)
            s.scheduler.setWallNow(s.scheduler.wallNow() + 24h);
        if (second == 8)
            s.scheduler.setWallNow(s.scheduler.wallNow() - 48h);
    }
    EXPECT_EQ(shown, (std::vector<int>{15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1}));

    // Reverted at 15 s.
    EXPECT_FALSE(s.open());
    EXPECT_EQ(s.shownMode(1), 1);
    EXPECT_EQ(s.ovra().countdown(), std::nullopt);
    EXPECT_EQ(s.closed, 1);
    EXPECT_FALSE(s.countdownRunning());
    EXPECT_TRUE(s.messages.empty());
    // One refresh after the change and one after the revert.
    s.advance(220ms);
    // Refreshes fire 220 ms after the change and 220 ms after the revert at 15 s, which is 15220
    // ms.
    EXPECT_EQ(s.reloads, (std::vector<std::chrono::milliseconds>{220ms, 15220ms}));
}

TEST(Countdown, AChangeAlreadyInEffectOpensNothing)
{
    Scene s;
    s.ovra().start();
    s.reloads.clear();
    s.record();
    // Mode 1 is already in effect on display 1, so no preview, confirmation, refresh or
    // configuration happens.
    s.ovra().changeMode(s.listed(1), s.modeWithID(1, 1));
    s.advance(1s);
    EXPECT_EQ(OvraStateProbe::preview(s.ovra()).active(), nullptr);
    EXPECT_EQ(s.ovra().countdown(), std::nullopt);
    EXPECT_EQ(s.presented, 0);
    EXPECT_TRUE(s.reloads.empty());
    EXPECT_EQ(s.countCalls("beginConfiguration"), 0u);
}

TEST(Countdown, AFailingChangeIsReportedAndLeavesNothingBehind)
{
    Scene s;
    s.ovra().start();
    s.reloads.clear();
    OvraDisplay stale = s.listed(2);
    // The display's key is replaced with one no display has. The message names the display by its
    // name.
    stale.key = QStringLiteral("7B7B7B7B-1111-4222-8333-944444444444");
    s.ovra().mirror(stale, s.listed(1));
    s.advance(1s);
    ASSERT_EQ(s.messages.size(), 1u);
    EXPECT_EQ(s.messages[0], stale.name + " is no longer connected.");
    EXPECT_EQ(s.ovra().countdown(), std::nullopt);
    EXPECT_EQ(s.presented, 0);
    EXPECT_TRUE(s.reloads.empty());
}

TEST(Countdown, ASecondChangeWhileCountingOnlyBringsTheConfirmationForward)
{
    Previewing s;
    s.advance(500ms);
    s.record();
    // While a preview is open, a second change and a previewChange callback each only present the
    // confirmation again, which takes presented from 1 to 3. Neither configures anything, so
    // display 2 keeps mode 11 and the callback never runs.
    s.ovra().changeMode(s.listed(2), s.modeWithID(2, 12));
    s.ovra().previewChange([] { ADD_FAILURE() << "a change ran while a preview is open"; });
    EXPECT_EQ(s.presented, 3);
    EXPECT_EQ(s.countCalls("beginConfiguration"), 0u);
    EXPECT_EQ(s.shownMode(2), 11);
    s.advance(500ms);
    // The countdown keeps running unaffected: at 1 s in, it reads 14.
    EXPECT_EQ(s.ovra().countdown(), 14);
}

TEST(Countdown, KeepEndsThePreviewForGood)
{
    Previewing s;
    s.advance(3s);
    // Keeping at 3 s stops the timer for good. Mode 2 stays even after 20 s more, and refreshes
    // come at 220 ms and 3220 ms.
    s.ovra().finishPreview(true);
    EXPECT_FALSE(s.open());
    EXPECT_EQ(s.ovra().countdown(), std::nullopt);
    EXPECT_EQ(s.closed, 1);
    EXPECT_FALSE(s.countdownRunning());
    s.advance(20s);
    EXPECT_EQ(s.shownMode(1), 2);
    EXPECT_EQ(s.reloads, (std::vector<std::chrono::milliseconds>{220ms, 3220ms}));
    EXPECT_TRUE(s.messages.empty());
}

TEST(Countdown, AFailedKeepIsFollowedByARevert)
{
    Previewing s;
    s.advance(1s);
    // Someone else sets the mode back meanwhile: keeping fails, reverting has nothing to undo.
    s.otherClient(1, [](sim::Write& w) { w.mode = 1; });
    s.ovra().finishPreview(true);
    EXPECT_EQ(s.messages, std::vector<QString>{kNoLongerActive});
    EXPECT_EQ(s.ovra().notice(), kNoLongerActive);
    EXPECT_FALSE(s.open());
    EXPECT_EQ(s.ovra().countdown(), std::nullopt);
    EXPECT_EQ(s.closed, 1);
    s.advance(220ms);
    EXPECT_EQ(s.reloads.back(), 1220ms);
}

// Keep (then revert) or revert alone fails while the listing fails: the preview stays open at 0.
TEST(Countdown, AFinishThatLeavesThePreviewOpenWaitsAtZero)
{
    // When the listing fails, a keep reports twice (once for the keep, once for its revert) and a
    // revert alone reports once. Either way the preview stays open at 0 and the confirmation is
    // presented again.
    for (bool keep : {true, false}) {
        SCOPED_TRACE(keep ? "keep" : "revert");
        Previewing s;
        s.advance(2s);
        s.world.failCall("onlineDisplays", platform::kFailure);
        s.ovra().finishPreview(keep);
        const std::vector<QString> expected(keep ? 2 : 1, kListingFailed);
        EXPECT_EQ(s.messages, expected);
        EXPECT_TRUE(s.open());
        EXPECT_EQ(s.ovra().countdown(), 0);
        EXPECT_EQ(s.presented, 2);
        EXPECT_EQ(s.closed, 0);
        EXPECT_FALSE(s.countdownRunning());

        // No retry and no refresh: it waits for the user.
        s.record();
        s.advance(30s);
        EXPECT_EQ(s.ovra().countdown(), 0);
        EXPECT_TRUE(s.world.calls().empty());
        EXPECT_EQ(s.reloads, std::vector<std::chrono::milliseconds>{220ms});

        // Once the faults are cleared, an explicit revert completes and closes the preview.
        s.world.clearFaults();
        s.ovra().finishPreview(false);
        EXPECT_FALSE(s.open());
        EXPECT_EQ(s.shownMode(1), 1);
        EXPECT_EQ(s.ovra().countdown(), std::nullopt);
        EXPECT_EQ(s.closed, 1);
    }
}

TEST(Countdown, TheCountdownRevertingIntoAFailureWaitsAtZero)
{
    Previewing s;
    // The fault is set at 14.9 s, so the automatic revert at 15 s hits it and waits at zero just
    // as a manual finish does.
    s.advance(14900ms);
    s.world.failCall("onlineDisplays", platform::kFailure);
    s.advance(100ms);
    EXPECT_EQ(s.messages, std::vector<QString>{kListingFailed});
    EXPECT_TRUE(s.open());
    EXPECT_EQ(s.ovra().countdown(), 0);
    EXPECT_EQ(s.presented, 2);
    EXPECT_FALSE(s.countdownRunning());
}

TEST(Countdown, FinishingWithoutAPreviewOnlyClosesAndRefreshes)
{
    Scene s;
    s.ovra().start();
    s.reloads.clear();
    s.record();
    // A countdown value without a preview: finishing just clears it, closes the confirmation and
    // refreshes 220 ms later, without configuring anything.
    s.ovra().setCountdown(4);
    s.ovra().finishPreview(false);
    EXPECT_EQ(s.ovra().countdown(), std::nullopt);
    EXPECT_EQ(s.closed, 1);
    EXPECT_EQ(s.countCalls("beginConfiguration"), 0u);
    s.advance(220ms);
    EXPECT_EQ(s.reloads.size(), 1u);
}

TEST(Countdown, StopRevertsAnOpenPreviewBeforeReconnectingDisplays)
{
    Previewing s;
    const OvraDisplay b = s.listed(2);
    // Display 2 is disconnected through the probe while display 1's preview is open.
    OvraStateProbe::connections(s.ovra()).disconnect(b, s.ovra().displays(), {}, {});
    ASSERT_EQ(OvraStateProbe::connections(s.ovra()).disconnected().size(), 1u);
    s.advance(1s);
    s.record();
    s.ovra().stop();

    EXPECT_FALSE(s.open());
    EXPECT_EQ(s.shownMode(1), 1);
    EXPECT_TRUE(OvraStateProbe::connections(s.ovra()).disconnected().empty());
    EXPECT_TRUE(s.installed.platform().displays().isOnline(2));
    const std::vector<std::string> calls = s.world.calls();
    auto at = [&](const std::string& call) { return std::find(calls.begin(), calls.end(), call) - calls.begin(); };
    // The mode revert must run before display 2 is enabled again. at() returns calls.size() when a
    // call is absent, so the second check proves configureEnabled(2) happened at all.
    EXPECT_LT(at("configureMode(1)"), at("configureEnabled(2)"));
    EXPECT_LT(at("configureEnabled(2)"), std::ptrdiff_t(calls.size()));

    // Nothing runs on afterwards: no countdown, no refresh.
    s.reloads.clear();
    // After stop(), no timer or refresh remains: 30 s pass with no reload and no close.
    s.advance(30s);
    EXPECT_TRUE(s.reloads.empty());
    EXPECT_EQ(s.closed, 0);
}

} // namespace
} // namespace vantile

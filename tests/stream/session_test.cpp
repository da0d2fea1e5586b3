/*
 * Tests the stream geometry helpers and DisplayStreamSession on its own, without DisplayStreams.
 * fitted and pictureInPictureOrigin are checked on plain numbers, and sessions are made with
 * DisplayStreamSession::make on the scene's fake surfaces and screens. A session sizes and titles
 * its window when made, and start, run in a spawned task, begins capture so that frames reach the
 * window as virtual time advances. updateGeometry refits the capture after a mode change, and
 * failures are either thrown from start or passed to onClose. Every session made here is dismissed
 * before its test ends.
 */
#include "stream_scene.h"

#include "stream/display_stream_session.h"

#include <gtest/gtest.h>

namespace vantile {
namespace {

namespace sim = platform::sim;
using namespace std::chrono_literals;

using test::FakeSurface;
using test::StreamScene;

TEST(StreamGeometry, FittedOnlyEverScalesDown)
{
    // Each expected size is the input scaled by the smaller of the two bound-to-size ratios and
    // rounded, never scaled up and never below 1 × 1. For example, 2560 × 1440 into 480 × 320
    // takes 480/2560 = 0.1875, giving 480 × 270; 1024 × 768 takes 320/768 ≈ 0.417, giving 426.7,
    // rounded to 427, by 320.
    const struct {
        StreamSize size, bound, expected;
    } cases[] = {
        {{2560, 1440}, {480, 320}, {480, 270}},
        {{1024, 768}, {480, 320}, {427, 320}},
        {{5120, 2880}, {1920, 1920}, {1920, 1080}},
        {{10, 5}, {3, 3}, {3, 2}}, // 1.5 rounds away from zero
        {{0, 0}, {480, 320}, {1, 1}},
        {{300, 200}, {480, 320}, {300, 200}},
    };
    for (const auto& c : cases) {
        const StreamSize got = fitted(c.size, c.bound);
        EXPECT_EQ(got, c.expected) << c.size.width << " x " << c.size.height << " -> " << got.width << " x " << got.height;
    }
}

// The new window goes 20 points in from the right and 20 below the top of the visible frame
// of the screen under the pointer, else of the source screen.
TEST(StreamGeometry, PictureInPicturePlacement)
{
    // The origin is x + frame width − 480 − 20 and y + 20: 0 + 1512 − 500 = 1012 and 24 + 20 = 44.
    // On the 400-wide screen, 2560 + 400 − 500 = 2460 would lie left of the screen, so x is held
    // at 2560.
    EXPECT_EQ(pictureInPictureOrigin({0, 24, 1512, 958}, 480), (Point{1012, 44}));
    // A screen narrower than the window keeps the window's left edge on the screen.
    EXPECT_EQ(pictureInPictureOrigin({2560, 24, 400, 776}, 480), (Point{2560, 44}));

    StreamScene s;
    s.pointer.at = {2600, 400}; // on the side monitor
    auto session = DisplayStreamSession::make(s.surfaces, &s.pointer, s.screen(1), std::nullopt);
    // The pointer's screen, display 2, sets the corner. Its visible frame starts at x 2560, is
    // 1280 wide and has its top 24 below the frame. The 480 × 270 size is the 2560 × 1440 source
    // fitted into 480 × 320.
    EXPECT_EQ(s.surfaces.made.back()->frame(), (Rect{2560 + 1280 - 480 - 20, 24 + 20, 480, 270}));
    s.pointer.at = {-5, -5}; // off every screen
    auto other = DisplayStreamSession::make(s.surfaces, &s.pointer, s.screen(3), std::nullopt);
    // With no screen under the pointer, the source screen, display 3 at y 1440, places the window.
    // Its size is 1024 × 768 fitted into 480 × 320, which is 427 × 320.
    EXPECT_EQ(s.surfaces.made.back()->frame(), (Rect{1024 - 427 - 20, 1440 + 24 + 20, 427, 320}));
    session->dismiss();
    other->dismiss();
}

TEST(StreamSession, SizesItsWindowAndCaptureFromTheScreens)
{
    StreamScene s;
    auto pip = DisplayStreamSession::make(s.surfaces, nullptr, s.screen(1), std::nullopt);
    FakeSurface& window = *s.surfaces.made.back();
    EXPECT_EQ(window.contentSize(), (StreamSize{480, 270}));
    // The capture asks for 1920 × 1080 pixels: the 5120 × 2880 pixels of mode 1 scaled by 0.375.
    EXPECT_EQ(pip->requestedPixels(), (StreamSize{1920, 1080}));
    EXPECT_EQ(window.title, QString::fromUtf8("Studio Panel — Picture in picture"));
    // The window's aspect is the source's 2560 × 1440 points. Its minimum keeps that shape: 180 ×
    // 1440 / 2560 = 101.25, rounded to 101.
    EXPECT_EQ(window.constraint, (AspectConstraint{StreamSize{2560, 1440}, StreamSize{180, 101}}));

    auto small = DisplayStreamSession::make(s.surfaces, nullptr, s.screen(3), std::nullopt);
    EXPECT_EQ(s.surfaces.made.back()->contentSize(), (StreamSize{427, 320}));
    // Display 3 is at 1× with 1024 × 768 pixels, which need no scaling.
    EXPECT_EQ(small->requestedPixels(), (StreamSize{1024, 768}));

    // 1920 × 1080 points at 2× full screen onto the 1280 × 800 monitor at 1×.
    s.world.edit([](sim::WorldModel& m) { m.find(1)->currentMode = 2; });
    auto full = DisplayStreamSession::make(s.surfaces, nullptr, s.screen(1), s.screen(2));
    FakeSurface& cover = *s.surfaces.made.back();
    // Mode 2 has 3840 × 2160 pixels, and fitting them to the 1280 × 800 destination scales by 1/3,
    // giving 1280 × 720. The full-screen window covers the destination's whole frame at 2560, 0.
    EXPECT_EQ(full->requestedPixels(), (StreamSize{1280, 720}));
    EXPECT_EQ(cover.frame(), (Rect{2560, 0, 1280, 800}));
    EXPECT_EQ(cover.title, QString::fromUtf8("Studio Panel — Display stream"));
    // The full-screen session asks for frames at most every sixtieth of a second, the
    // picture-in-picture one every thirtieth, with a queue three frames deep.
    EXPECT_EQ(full->configuration(full->requestedPixels()).minimumFrameInterval, 1.0 / 60);
    EXPECT_EQ(pip->configuration(pip->requestedPixels()).minimumFrameInterval, 1.0 / 30);
    EXPECT_EQ(pip->configuration(pip->requestedPixels()).queueDepth, 3);
    for (auto* session : {pip.get(), small.get(), full.get()})
        session->dismiss();
}

// Unlocking gives any shape at 160 × 100 at least; locking again with a quarter turn takes the
// portrait shape and keeps the window's area.
TEST(StreamSession, WindowAspectFollowsTheLockAndTheTurns)
{
    StreamScene s;
    auto session = DisplayStreamSession::make(s.surfaces, nullptr, s.screen(1), std::nullopt);
    FakeSurface& window = *s.surfaces.made.back();
    // locks and turns are what the session reads back through locksWindowAspect and clockwiseTurns
    // when aspectChange, the handler it installed, runs.
    window.locks = false;
    window.aspectChange();
    EXPECT_EQ(window.constraint, (AspectConstraint{std::nullopt, StreamSize{160, 100}}));
    window.locks = true;
    window.turns = 1;
    window.log.clear();
    // With a quarter turn the constraint swaps to 1440 × 2560 and the minimum to 68 × 120, since
    // 120 × 1440 / 2560 = 67.5. The log was cleared just before, so only this change's calls are
    // compared.
    window.aspectChange();
    EXPECT_EQ(window.constraint, (AspectConstraint{StreamSize{1440, 2560}, StreamSize{68, 120}}));
    // 480 × 270 keeps its area: 270 × 480.
    EXPECT_EQ(window.contentSize(), (StreamSize{270, 480}));
    // The content size is set before the frame, with no front or close call in between.
    EXPECT_EQ(window.log, (std::vector<std::string>{"content", "frame"}));
    session->dismiss();
}

TEST(StreamSession, ShowsTheFramesOfItsDisplay)
{
    StreamScene s;
    auto session = DisplayStreamSession::make(s.surfaces, nullptr, s.screen(1), std::nullopt);
    FakeSurface& window = *s.surfaces.made.back();
    // start is a coroutine, so it runs in a spawned task that holds the shared session; settle
    // then lets the capture begin and the first frame arrive.
    auto start = [session]() -> async::Task<> { co_await session->start(1); };
    async::spawn(std::move(start));
    s.settle();
    ASSERT_TRUE(session->running());
    // The capture runs at the requested 1920 × 1080, and the first frame hides the starting
    // status.
    EXPECT_EQ(session->appliedPixels(), (StreamSize{1920, 1080}));
    ASSERT_TRUE(window.shown);
    EXPECT_EQ(window.shown->width, 1920);
    EXPECT_EQ(window.shown->height, 1080);
    EXPECT_FALSE(window.statusVisible);

    // Thirty frames a second in a window.
    const int before = window.frames;
    // One virtual second at a minimum interval of 1/30 s delivers 30 frames.
    s.advance(1000ms);
    EXPECT_EQ(window.frames - before, 30);

    // Asleep: the picture goes and "Display paused" shows; awake: pictures again.
    s.world.edit([](sim::WorldModel& m) { m.find(1)->active = false; });
    // 40 ms is more than one 1/30 s interval, enough for the inactive display to clear the picture
    // and show the paused status.
    s.advance(40ms);
    EXPECT_EQ(window.shown, nullptr);
    EXPECT_EQ(window.status, "Display paused");
    EXPECT_TRUE(window.statusVisible);
    s.world.edit([](sim::WorldModel& m) { m.find(1)->active = true; });
    s.advance(40ms);
    EXPECT_NE(window.shown, nullptr);
    EXPECT_FALSE(window.statusVisible);

    // A still world sends idle frames: the last picture stays.
    s.world.edit([](sim::WorldModel& m) { m.captureStill = true; });
    // Idle frames from a still world neither count as shown frames nor replace the picture.
    const platform::FrameRef last = window.shown;
    const int shown = window.frames;
    s.advance(200ms);
    EXPECT_EQ(window.frames, shown);
    EXPECT_EQ(window.shown, last);
    session->dismiss();
}

TEST(StreamSession, AFailingFrameBeforeRunningFailsTheStart)
{
    StreamScene s;
    // Set before the session exists, the failure reaches start before it completes, so start
    // throws the sentence and onClose is never called. error starts as "none", so a start that
    // does not throw fails the check.
    s.world.failCall("captureFrame", -3805, 1);
    auto session = DisplayStreamSession::make(s.surfaces, nullptr, s.screen(1), std::nullopt);
    std::vector<std::optional<QString>> closes;
    session->onClose = [&](const std::optional<QString>& e) { closes.push_back(e); };
    auto error = std::make_shared<std::string>("none");
    auto start = [session, error]() -> async::Task<> {
        try {
            co_await session->start(1);
        } catch (const std::exception& e) {
            *error = e.what();
        }
    };
    async::spawn(std::move(start));
    s.settle();
    EXPECT_EQ(*error, "The screen capture failed (capture error -3805).");
    EXPECT_TRUE(closes.empty());
    session->dismiss();
}

TEST(StreamSession, AFailingFrameWhileRunningAsksToClose)
{
    StreamScene s;
    // Here the failure comes after the session runs: it is not thrown from start but passed once
    // to onClose with the sentence.
    s.world.failCall("captureFrame", -3805, 2);
    auto session = DisplayStreamSession::make(s.surfaces, nullptr, s.screen(1), std::nullopt);
    std::vector<std::optional<QString>> closes;
    session->onClose = [&](const std::optional<QString>& e) { closes.push_back(e); };
    auto start = [session]() -> async::Task<> { co_await session->start(1); };
    async::spawn(std::move(start));
    s.settle();
    ASSERT_TRUE(session->running());
    s.advance(40ms);
    EXPECT_EQ(closes, (std::vector<std::optional<QString>>{QStringLiteral("The screen capture failed (capture error -3805).")}));
    session->dismiss();
}

// The capture size follows a mode change through one update at a time: a second change that
// arrives while the first update runs is the next pass of the same task.
TEST(StreamSession, ModeChangesDuringAnUpdateMakeTwoUpdatesInTurn)
{
    StreamScene s;
    auto session = DisplayStreamSession::make(s.surfaces, nullptr, s.screen(1), std::nullopt);
    auto start = [session]() -> async::Task<> { co_await session->start(1); };
    async::spawn(std::move(start));
    s.settle();
    ASSERT_TRUE(session->running());

    // The second change arrives while the first update runs.
    s.world.beforeCall("captureUpdate", 1, [&](sim::WorldModel&) {
        s.scheduler.post([&] {
            s.world.edit([](sim::WorldModel& m) { m.find(1)->modes[1] = test::mode(2, 1024, 640, 1024, 640, 60); });
            session->updateGeometry(s.screen(1), std::nullopt);
        });
    });
    // The first change selects a 1600 × 1200 mode 2; the second replaces mode 2 with 1024 × 640
    // while it stays current, so the size applied last is 1024 × 640.
    s.world.edit([](sim::WorldModel& m) {
        m.find(1)->modes[1] = test::mode(2, 1600, 1200, 1600, 1200, 60);
        m.find(1)->currentMode = 2;
    });
    session->updateGeometry(s.screen(1), std::nullopt);
    s.settle();
    EXPECT_EQ(s.counters().updates, 2);
    EXPECT_EQ(s.counters().overlappingUpdates, 0);
    EXPECT_EQ(session->appliedPixels(), (StreamSize{1024, 640}));
    s.advance(40ms);
    EXPECT_EQ(s.surfaces.made.back()->shown->width, 1024);
    session->dismiss();
}

TEST(StreamSession, AFailedUpdateAsksToCloseWithItsSentence)
{
    StreamScene s;
    auto session = DisplayStreamSession::make(s.surfaces, nullptr, s.screen(1), std::nullopt);
    std::vector<std::optional<QString>> closes;
    session->onClose = [&](const std::optional<QString>& e) { closes.push_back(e); };
    auto start = [session]() -> async::Task<> { co_await session->start(1); };
    async::spawn(std::move(start));
    s.settle();
    // The failure is set after start has run, so only the update triggered by the mode change
    // meets it, and its sentence goes to onClose.
    s.world.failCall("captureUpdate", -3802);
    s.world.edit([](sim::WorldModel& m) { m.find(1)->modes[1] = test::mode(2, 1024, 640, 1024, 640, 60); });
    s.world.edit([](sim::WorldModel& m) { m.find(1)->currentMode = 2; });
    session->updateGeometry(s.screen(1), std::nullopt);
    s.settle();
    EXPECT_EQ(closes, (std::vector<std::optional<QString>>{QStringLiteral("The screen capture failed (capture error -3802).")}));
    session->dismiss();
}

// The window closes while the capture starts: start returns quietly and the capture, once
// started, is stopped again.
TEST(StreamSession, AWindowClosedDuringTheStartStopsTheCaptureAgain)
{
    StreamScene s;
    s.world.recordCalls(true);
    auto session = DisplayStreamSession::make(s.surfaces, nullptr, s.screen(1), std::nullopt);
    // error starts as "pending", so a start that never finishes leaves it unchanged and fails the
    // check; an empty string marks a normal return.
    auto error = std::make_shared<std::string>("pending");
    auto start = [session, error]() -> async::Task<> {
        try {
            co_await session->start(1);
            *error = "";
        } catch (const std::exception& e) {
            *error = e.what();
        }
    };
    async::spawn(std::move(start));
    // The hook is added after spawning but before settle and posts dismiss while captureStart is
    // under way. start must still return normally, stop the capture it started with exactly one
    // captureStop, and leave no capture running.
    s.world.beforeCall("captureStart", 1, [&](sim::WorldModel&) { s.scheduler.post([&] { session->dismiss(); }); });
    s.settle();
    EXPECT_EQ(*error, "");
    EXPECT_FALSE(session->running());
    EXPECT_EQ(s.countCalls("captureStop"), 1u);
    EXPECT_EQ(s.counters().running, 0);
}

} // namespace
} // namespace vantile

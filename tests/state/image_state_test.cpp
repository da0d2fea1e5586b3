/*
 * Covers how the state edits a display's colour curves and switches HDR on the simulated world.
 * Colour values are published only for what the display really shows: failures keep the last
 * published values, and tables that cannot be read publish nothing. Mirroring and stop put the
 * original calibration back. HDR toggles are confirmed only once the world shows the new mode, a
 * second toggle during a pending one is refused, and a switch that outlives its state ends without
 * a message.
 */
#include "scene.h"

#include <gtest/gtest.h>

namespace vantile {
namespace {

using namespace std::chrono_literals;
using test::Scene;
namespace sim = platform::sim;

// Two distinct non-neutral values, so each test can tell which edit is in effect.
const OvraColorValues kGamma12{1.2, 0, 1};
const OvraColorValues kWarm{1, 0.5, 1};

// The three displays, B (2) with a native HDR switch that shows 300 ms after it is accepted.
sim::WorldModel withHDR(std::function<void(sim::SimHDR&)> change = {})
{
    sim::WorldModel m = test::threeDisplays();
    sim::SimHDR hdr;
    // The switch shows 300 ms after it is accepted: at 200 ms nothing is published yet, and at 400
    // ms it is.
    hdr.switchDelayMs = 300;
    if (change)
        change(hdr);
    m.find(2)->hdr = hdr;
    return m;
}

struct Started : Scene {
    // The state is started but the scheduler is not run, so each test advances time itself.
    explicit Started(sim::WorldModel model = test::threeDisplays()) : Scene(std::move(model)) { ovra().start(); }
    QuartzCurves shown(DisplayID id) { return QuartzCurves::reading(id); }
    std::optional<OvraColorValues> published(DisplayID id)
    {
        auto it = ovra().imageValues().find(id);
        return it == ovra().imageValues().end() ? std::nullopt : std::optional(it->second);
    }
    std::optional<bool> hdr(DisplayID id)
    {
        auto it = ovra().hdrStates().find(id);
        return it == ovra().hdrStates().end() ? std::nullopt : std::optional(it->second);
    }
};

TEST(ImageState, SetColorsPublishesWhatTheDisplayNowShows)
{
    Started s;
    const QuartzCurves original = s.shown(2);
    s.ovra().setColors(kGamma12, s.listed(2));
    EXPECT_EQ(s.published(2), kGamma12);
    EXPECT_EQ(s.shown(2), original.adjusting(kGamma12));
    // Setting neutral values puts back exactly the curves the display started with.
    s.ovra().setColors(OvraColorValues::neutral(), s.listed(2));
    EXPECT_EQ(s.published(2), OvraColorValues::neutral());
    EXPECT_EQ(s.shown(2), original);
    EXPECT_TRUE(s.messages.empty());
}

TEST(ImageState, AFailingSetColorsReportsAndKeepsThePublishedValues)
{
    Started s;
    s.ovra().setColors(kGamma12, s.listed(2));
    // The next transferInstall fails once with error 1001, and the message quotes that number.
    s.world.failCall("transferInstall", 1001, 1);
    s.ovra().setColors(kWarm, s.listed(2));
    EXPECT_EQ(s.messages, (std::vector<QString>{"The simulated world rejected the color table (error 1001)."}));
    EXPECT_EQ(s.published(2), kGamma12);

    // Tables that cannot be read leave no values to publish after a success elsewhere.
    s.world.edit([](sim::WorldModel& m) { m.find(3)->transfer.entries = {{0, 1, 1.5}}; });
    s.ovra().setColors(kWarm, s.listed(3));
    EXPECT_EQ(s.messages.back(),
              "The current display calibration is outside the range the colour adjustments support.");
    EXPECT_FALSE(s.published(3));
}

TEST(ImageState, MirroringResetsTheImageOfBothDisplaysFirst)
{
    Started s;
    const QuartzCurves originalB = s.shown(2), originalC = s.shown(3);
    s.ovra().setColors(kGamma12, s.listed(2));
    s.ovra().setColors(kWarm, s.listed(3));
    // Both displays get their original curves back, and their edits are dropped, before the
    // preview of the mirror opens.
    s.ovra().mirror(s.listed(3), s.listed(2));
    EXPECT_TRUE(OvraStateProbe::preview(s.ovra()).active());
    EXPECT_EQ(s.shown(2), originalB);
    EXPECT_EQ(s.shown(3), originalC);
    EXPECT_TRUE(OvraStateProbe::images(s.ovra()).edits().empty());
    s.ovra().finishPreview(false);

    // Ending a mirror resets nothing.
    s.ovra().setColors(kGamma12, s.listed(2));
    // Recording starts just before the mirror ends, so zero transfer calls shows that ending a
    // mirror leaves the curves alone.
    s.record();
    s.ovra().mirror(s.listed(2), std::nullopt);
    EXPECT_EQ(s.countCalls("transfer"), 0u);
}

TEST(ImageState, AMirrorWhoseFirstImageResetFailsReportsItAndOpensNoPreview)
{
    Started s;
    s.ovra().setColors(kWarm, s.listed(3));
    s.ovra().setColors(kGamma12, s.listed(2));
    // Only the first reset fails; because display 2 receives no transferInstall, the sequence
    // stops right there.
    s.world.failCall("transferInstall", 1004, 1);
    s.record();
    s.reloads.clear();
    s.ovra().mirror(s.listed(3), s.listed(2));
    EXPECT_EQ(s.messages, (std::vector<QString>{"The simulated world rejected the color table (error 1004)."}));
    EXPECT_FALSE(OvraStateProbe::preview(s.ovra()).active());
    EXPECT_FALSE(s.ovra().countdown());
    EXPECT_EQ(s.presented, 0);
    // The source was not reset, and nothing was configured.
    EXPECT_EQ(s.countCalls("transferInstall(2)"), 0u);
    EXPECT_TRUE(test::configurationCalls(s.world).empty());
    EXPECT_TRUE(OvraStateProbe::images(s.ovra()).edits().contains(2));
    s.advance(1s);
    // No reload is scheduled after the failed mirror, even after a second has passed.
    EXPECT_TRUE(s.reloads.empty());
}

TEST(ImageState, ReloadDropsTheValuesOfARenamedDisplayAndForeignTablesEndTheEdit)
{
    Started s;
    s.ovra().setColors(kGamma12, s.listed(2));
    s.ovra().setColors(kGamma12, s.listed(3));
    // A foreign table on display 3 ends its edit, and renaming 2 makes its published values stale
    // for the reload.
    test::otherClientWrites(s.world, 3, [](sim::Write& w) {
        w.transfer = sim::TransferCurves{{0, 1}, {0, 1}, {0, 1}};
    });
    s.world.edit([](sim::WorldModel& m) { m.find(2)->uuid = "11111111-2222-4333-8444-555555555555"; });
    s.ovra().reload();
    EXPECT_FALSE(s.published(2));
    EXPECT_TRUE(s.published(3)) << "a display listed under its key keeps its values until they are read again";
    EXPECT_FALSE(OvraStateProbe::images(s.ovra()).edits().contains(3));
}

TEST(ImageState, StopPutsTheCalibrationBack)
{
    Started s;
    const QuartzCurves original = s.shown(2);
    s.ovra().setColors(kWarm, s.listed(2));
    s.ovra().stop();
    EXPECT_EQ(s.shown(2), original);
    EXPECT_TRUE(OvraStateProbe::images(s.ovra()).edits().empty());
}

TEST(ImageState, ExpandingReadsImageValuesAndHDRStateOfDisplaysThatStandAlone)
{
    Started s(withHDR());
    // Zero capacity leaves display 1 with tables that cannot be read.
    s.world.edit([](sim::WorldModel& m) { m.find(1)->transfer.capacity = 0; });
    for (DisplayID id : {1u, 2u, 3u})
        s.ovra().toggleExpanded(s.listed(id));
    EXPECT_FALSE(s.published(1)) << "its tables cannot be read";
    EXPECT_EQ(s.published(2), OvraColorValues::neutral());
    EXPECT_EQ(s.published(3), OvraColorValues::neutral());
    // Only display 2 has a switchable HDR, so it is the only one with a state, and that state is
    // off.
    EXPECT_EQ(s.ovra().hdrStates(), (HdrStates{{2, false}}));

    // Every reload reads them again: another program's tables end the edit and show neutral,
    // and a mirror set has neither values nor an HDR state.
    s.ovra().setColors(kGamma12, s.listed(3));
    EXPECT_EQ(s.published(3), kGamma12);
    test::otherClientWrites(s.world, 3, [](sim::Write& w) {
        w.transfer = sim::TransferCurves{{0, 1}, {0, 1}, {0, 1}};
    });
    s.ovra().reload();
    EXPECT_EQ(s.published(3), OvraColorValues::neutral());
    // Once 3 mirrors 2, both are in a mirror set, so the reload removes their values and HDR
    // state.
    s.world.edit([](sim::WorldModel& m) { m.find(3)->mirrorSource = 2; });
    s.ovra().reload();
    EXPECT_FALSE(s.published(2));
    EXPECT_FALSE(s.published(3));
    EXPECT_TRUE(s.ovra().hdrStates().empty());
}

TEST(HDRState, ToggleSwitchesAndRepublishesTheDisplaysDetails)
{
    Started s(withHDR());
    s.ovra().toggleHDR(s.listed(2));
    s.advance(200ms);
    // The optional is checked for presence here: before the 300 ms delay, no HDR state is
    // published at all.
    EXPECT_FALSE(s.hdr(2));
    s.advance(200ms);
    EXPECT_EQ(s.hdr(2), true);
    EXPECT_EQ(s.published(2), OvraColorValues::neutral());
    // The switch also republishes the display's rotations and colour values.
    EXPECT_TRUE(s.ovra().rotations().contains(2));
    s.ovra().toggleHDR(s.listed(2));
    s.advance(1s);
    EXPECT_EQ(s.hdr(2), false);
    EXPECT_TRUE(s.messages.empty());
}

TEST(HDRState, ToggleDoesNothingForADisplayWithoutASwitchableHDR)
{
    Started s(withHDR());
    // After this, display 1 has no HDR, and 2 and 3 form a mirror set, so none of the three
    // toggles reaches hdrSetEnabled.
    s.world.edit([](sim::WorldModel& m) { m.find(3)->mirrorSource = 2; });
    s.ovra().reload();
    s.record();
    for (DisplayID id : {1u, 2u, 3u})
        s.ovra().toggleHDR(s.listed(id));
    s.advance(4s);
    EXPECT_EQ(s.countCalls("hdrSetEnabled"), 0u);
    EXPECT_TRUE(s.messages.empty());
}

TEST(HDRState, ASecondToggleDuringTheFirstReportsItAndTheFirstGoesOn)
{
    Started s(withHDR());
    s.ovra().toggleHDR(s.listed(2));
    s.advance(150ms);
    // At 150 ms the first switch is still waiting out its 300 ms, so the second toggle is refused
    // with a message and the first one completes.
    s.ovra().toggleHDR(s.listed(2));
    s.advance(10ms);
    EXPECT_EQ(s.messages, (std::vector<QString>{"An HDR mode change is in progress."}));
    s.advance(1s);
    EXPECT_EQ(s.hdr(2), true);
    EXPECT_EQ(s.messages.size(), 1u);
}

TEST(HDRState, AFailedSwitchIsReported)
{
    // The switch is accepted but never shows, so after 4 s the state reports that it was not
    // confirmed.
    Started s(withHDR([](sim::SimHDR& h) { h.switchNeverShows = true; }));
    s.ovra().toggleHDR(s.listed(2));
    s.advance(4s);
    EXPECT_EQ(s.messages, (std::vector<QString>{"The simulated world did not confirm the requested HDR mode for this display."}));
    // Here the call itself fails, once, and its error number is reported.
    s.world.failCall("hdrSetEnabled", 1001, 1);
    s.ovra().toggleHDR(s.listed(2));
    s.advance(10ms);
    EXPECT_EQ(s.messages.back(), "The simulated world rejected the HDR mode change (error 1001).");
}

TEST(HDRState, ASwitchThatOutlivesItsStateEndsQuietly)
{
    {
        Started s(withHDR([](sim::SimHDR& h) { h.switchNeverShows = true; }));
        s.ovra().toggleHDR(s.listed(2));
        s.advance(300ms);
        // Stopping while the switch awaits confirmation ends it without a message.
        s.ovra().stop();
        s.advance(4s);
        EXPECT_TRUE(s.messages.empty());
    }
    {
        Started s(withHDR([](sim::SimHDR& h) { h.switchNeverShows = true; }));
        s.ovra().toggleHDR(s.listed(2));
        s.advance(300ms);
        // Destroying the state has the same effect as stopping it.
        s.state.reset();
        s.advance(4s);
        EXPECT_TRUE(s.messages.empty());
    }
    {
        // Gone before the task's first turn.
        Started s(withHDR());
        s.record();
        s.ovra().toggleHDR(s.listed(2));
        // The state is destroyed before the task's first turn, so the switch never calls the
        // world.
        s.state.reset();
        s.advance(1s);
        EXPECT_EQ(s.countCalls("hdrSetEnabled"), 0u);
    }
}

} // namespace
} // namespace vantile

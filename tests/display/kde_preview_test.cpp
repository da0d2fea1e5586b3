// Display changes through the preview on a KDE Plasma compositor: what the user keeps stays,
// what the user reverts comes back; outputs switched off and on, the main display, rotation
// through the worker, and what the compositor does not offer or refuses.

#include "kde_scene.h"

#ifdef VANTILE_HAVE_KDE_PLATFORM

#include "display/display_details.h"
#include "display/display_preview.h"
#include "platform/display_enabling.h"
#include "display/screen_connections.h"

#include "support/failure.h"

#include <gtest/gtest.h>

namespace vantile {
namespace {

using test::failureOf;

// Adds nothing to KdeScene, whose setup starts the compositor or skips the test when it cannot.
class KdePreview : public test::KdeScene { };

// The starting layout as shown() prints it: Virtual-0 is main at 0, 0 and Virtual-1 sits at 1920,
// 0, both at scale 1. Tests compare against it after a revert.
constexpr const char* kStart = "main 1920x1080@1+0+0, 1920x1080@1+1920+0";

TEST_F(KdePreview, TheListingShowsBothOutputsSideBySide)
{
    ASSERT_EQ(layout(), kStart);
    const std::vector<OvraDisplay> list = DisplaySystem::list();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].name, "Virtual-0");
    EXPECT_TRUE(list[0].isMain);
    EXPECT_EQ(list[1].bounds, (Rect{1920, 0, 1920, 1080}));
    EXPECT_NE(list[0].key, list[1].key);
    // The key comes from the connector's UUID, not from the session fallback.
    EXPECT_FALSE(list[0].key.startsWith("session-")) << "a UUID from the connector";
    ASSERT_TRUE(list[1].current);
    EXPECT_EQ(list[1].current->modeLabel(), "1920 × 1080 · 1× · 60 Hz");
    std::vector<QString> labels;
    for (const OvraMode& m : list[1].modes)
        labels.push_back(m.modeLabel());
    // The second mode has the same 1920 x 1080 pixels at scale 2, giving 960 x 540 logical.
    EXPECT_EQ(labels, (std::vector<QString>{"1920 × 1080 · 1× · 60 Hz", "960 × 540 · HiDPI · 60 Hz"}));
    EXPECT_EQ(DisplayDetails::rotationChoices(list[1]), (std::vector<int>{0, 90, 180, 270}));
}

TEST_F(KdePreview, AModeChangeShowsAndIsKeptOrReverted)
{
    DisplayPreview preview;
    // Revert runs first, so the keep run starts from the original layout with the same preview
    // object.
    for (bool keep : {false, true}) {
        SCOPED_TRACE(keep ? "keep" : "revert");
        const OvraDisplay second = listed("Virtual-1");
        // The mode is looked up by logical size on a fresh listing each time.
        preview.start(DisplayEdit::mode(second, modeOfSize(second, 960, 540)));
        ASSERT_TRUE(preview.active());
        // Virtual time moves 2 seconds so the preview's rechecks run and after() is set.
        settle();
        EXPECT_TRUE(preview.active()->after()) << "the change showed";
        // The compositor keeps the pixel size and raises the scale to 2, while the desktop reports
        // 960 x 540 bounds.
        EXPECT_EQ(shown("Virtual-1"), "1920x1080@2+1920+0");
        EXPECT_EQ(displays().bounds(second.id), (Rect{1920, 0, 960, 540}));
        if (keep)
            preview.keep();
        else
            preview.revert();
        EXPECT_FALSE(preview.active());
        EXPECT_EQ(shown("Virtual-1"), keep ? "1920x1080@2+1920+0" : "1920x1080@1+1920+0");
    }
    EXPECT_EQ(shown("Virtual-0"), "main 1920x1080@1+0+0") << "the other stays as it was";
}

TEST_F(KdePreview, AMoveShowsAndIsKeptOrReverted)
{
    DisplayPreview preview;
    for (bool keep : {false, true}) {
        SCOPED_TRACE(keep ? "keep" : "revert");
        preview.start(DisplayEdit::move(listed("Virtual-1"), listed("Virtual-0"), OvraEdge::below));
        ASSERT_TRUE(preview.active());
        settle();
        EXPECT_TRUE(preview.active()->after());
        EXPECT_EQ(displays().bounds(listed("Virtual-1").id), (Rect{0, 1080, 1920, 1080}));
        EXPECT_EQ(layout(), "main 1920x1080@1+0+0, 1920x1080@1+0+1080");
        if (keep)
            preview.keep();
        else
            preview.revert();
        // After the keep run Virtual-1 stays below, and the next move starts from there.
        EXPECT_EQ(layout(), keep ? "main 1920x1080@1+0+0, 1920x1080@1+0+1080" : kStart);
    }
    // To the left: the compositor's space starts at the layout's top left, the main display stays.
    preview.start(DisplayEdit::move(listed("Virtual-1"), listed("Virtual-0"), OvraEdge::left));
    settle();
    // Desktop coordinates keep Virtual-0 at the origin, so Virtual-1 reads x -1920, while the
    // compositor's x values are 0 and 1920.
    EXPECT_EQ(displays().bounds(listed("Virtual-1").id), (Rect{-1920, 0, 1920, 1080}));
    EXPECT_EQ(layout(), "main 1920x1080@1+1920+0, 1920x1080@1+0+0");
    preview.revert();
    // Revert returns to the kept layout with Virtual-1 below, not to kStart.
    EXPECT_EQ(layout(), "main 1920x1080@1+0+0, 1920x1080@1+0+1080");
}

TEST_F(KdePreview, TheMainDisplayMovesToTheOtherOutputAndBackOnRevert)
{
    DisplayPreview preview;
    for (bool keep : {false, true}) {
        SCOPED_TRACE(keep ? "keep" : "revert");
        preview.start(DisplayEdit::main(listed("Virtual-1")));
        settle();
        ASSERT_TRUE(preview.active());
        EXPECT_TRUE(preview.active()->after());
        // The desktop puts the new main display at the origin, so Virtual-0 reads -1920, but in
        // the compositor only the main mark moves.
        EXPECT_EQ(displays().mainDisplay(), listed("Virtual-1").id);
        EXPECT_EQ(displays().bounds(listed("Virtual-0").id), (Rect{-1920, 0, 1920, 1080}));
        EXPECT_EQ(layout(), "1920x1080@1+0+0, main 1920x1080@1+1920+0") << "the desktop's picture stays";
        if (keep)
            preview.keep();
        else
            preview.revert();
        EXPECT_EQ(layout(), keep ? "1920x1080@1+0+0, main 1920x1080@1+1920+0" : kStart);
    }
}

TEST_F(KdePreview, MirroringIsNotOfferedByTheProtocolAndChangesNothing)
{
    DisplayPreview preview;
    // The refusal comes before anything is applied, and the sentence gives the desktop's reason in
    // place of a code.
    EXPECT_EQ(failureOf([&] { preview.start(DisplayEdit::mirror(listed("Virtual-1"), listed("Virtual-0"))); }),
              "KDE Plasma could not change this display’s mirror source (KDE's output management has no mirroring).");
    EXPECT_FALSE(preview.active());
    EXPECT_EQ(layout(), kStart);
    // Ending a mirror that is not there is no change.
    preview.start(DisplayEdit::mirror(listed("Virtual-1"), std::nullopt));
    EXPECT_FALSE(preview.active());
}

TEST_F(KdePreview, AnOutputIsSwitchedOffAndOnAgainInItsPlace)
{
    ScreenConnections connections;
    const std::vector<OvraDisplay> screens = DisplaySystem::list();
    const OvraDisplay first = listed("Virtual-0");
    const OvraDisplay second = listed("Virtual-1");
    // The check passes for the main output when the second output's identifier is in the last
    // argument.
    EXPECT_TRUE(connections.canDisconnect(first, screens, {}, {second.id}));
    // The second output goes off first, then the main one, and each is reconnected before the
    // next.
    for (const OvraDisplay& display : {second, first}) {
        SCOPED_TRACE(display.name.toStdString());
        const OvraDisplay other = display.id == first.id ? second : first;
        connections.disconnect(display, DisplaySystem::list(), {}, {other.id});
        EXPECT_FALSE(displays().isOnline(display.id));
        EXPECT_EQ(shown(display.name.toStdString()), "off");
        // The remaining output becomes main and moves to the origin.
        EXPECT_EQ(displays().mainDisplay(), other.id);
        EXPECT_EQ(displays().bounds(other.id), (Rect{0, 0, 1920, 1080}));
        ASSERT_EQ(connections.disconnected().size(), 1u);

        connections.reconnect(connections.disconnected().front());
        EXPECT_TRUE(connections.disconnected().empty());
        EXPECT_TRUE(displays().isOnline(display.id));
        // The reconnected output keeps its key.
        EXPECT_EQ(listed(display.name.toStdString()).key, display.key);
        // Reconnecting restores the position and the main mark, so the second pass starts from
        // kStart.
        EXPECT_EQ(layout(), kStart) << "back as it was, the main display too";
    }
}

TEST_F(KdePreview, ARotationThroughTheWorkerIsKeptOrReverted)
{
    DisplayPreview preview;
    for (bool keep : {false, true}) {
        SCOPED_TRACE(keep ? "keep" : "revert");
        // The rotation runs through the helper executable set in KdeScene, and the preview tracks
        // it through rotation(), not active().
        preview.previewRotation(listed("Virtual-1"), 90);
        ASSERT_TRUE(preview.rotation());
        EXPECT_EQ(shown("Virtual-1"), "1920x1080@1+1920+0 turned 90");
        EXPECT_EQ(displays().rotation(listed("Virtual-1").id), 90.0);
        // A quarter turn swaps the bounds to 1080 x 1920 at the same origin.
        EXPECT_EQ(displays().bounds(listed("Virtual-1").id), (Rect{1920, 0, 1080, 1920}));
        if (keep)
            preview.keep();
        else
            preview.revert();
        EXPECT_FALSE(preview.rotation());
        EXPECT_EQ(shown("Virtual-1"), keep ? "1920x1080@1+1920+0 turned 90" : "1920x1080@1+1920+0");
    }
}

TEST_F(KdePreview, AConfigurationTheCompositorRefusesIsAnErrorAndChangesNothing)
{
    // The compositor keeps at least one output on; in either scope its refusal is a failure.
    platform::DisplayConfigurator& configurator = platform_->configurator();
    for (std::int32_t scope : {platform::configscope::kApplicationOnly, platform::configscope::kLoginSession}) {
        SCOPED_TRACE(scope);
        platform::ConfigRef config;
        ASSERT_EQ(configurator.begin(&config), platform::kSuccess);
        for (const char* name : {"Virtual-0", "Virtual-1"})
            ASSERT_EQ(platform_->displayEnabling().configureEnabled(config, listed(name).id, 0), platform::kSuccess);
        // The compositor refuses only at completion, and the layout stays as it was.
        EXPECT_EQ(configurator.complete(config, scope), platform::kFailure);
        EXPECT_EQ(layout(), kStart);
    }
    // Through the product's own transaction the failure reads as a sentence.
    EXPECT_EQ(failureOf([&] {
                  // runConfiguration turns the refusal into a DisplayFailure whose sentence gives
                  // the compositor's reason instead of a code.
                  runConfiguration(ConfigScope::loginSession, [&](platform::ConfigRef config) {
                      for (const char* name : {"Virtual-0", "Virtual-1"})
                          platform_->displayEnabling().configureEnabled(config, listed(name).id, 0);
                  });
              }),
              "KDE Plasma could not apply the display change (KWin refused the output configuration).");
    EXPECT_EQ(layout(), kStart);
}

} // namespace
} // namespace vantile

#endif

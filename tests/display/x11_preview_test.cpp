// Display changes through the preview on a real X server: what the user keeps stays, what the
// user reverts comes back; outputs switched off and on; the main display and a mirror.

#include "x11_scene.h"

#ifdef VANTILE_HAVE_X11_PLATFORM

#include "display/display_preview.h"
#include "display/screen_connections.h"

#include "support/failure.h"

#include <gtest/gtest.h>

namespace vantile {
namespace {

using test::failureOf;

// Adds nothing to X11Scene; the tests use its helpers listed, settle, xrandr, displays, layout,
// modeName and server_.
class X11Preview : public test::X11Scene { };

TEST_F(X11Preview, AModeChangeShowsAndIsKeptOrReverted)
{
    DisplayPreview preview;
    // One preview serves both passes: revert runs first, so the keep pass starts again from DUMMY2
    // at 1024x768.
    for (bool keep : {false, true}) {
        SCOPED_TRACE(keep ? "keep" : "revert");
        // Looked up again each pass so the edit is built from the display as it is now. The server
        // is read only after settle().
        const OvraDisplay third = listed("DUMMY2");
        preview.start(DisplayEdit::mode(third, modeOfSize(third, 1280, 720)));
        ASSERT_TRUE(preview.active());
        settle();
        EXPECT_TRUE(preview.active()->after()) << "the change showed";
        EXPECT_EQ(xrandr("DUMMY2"), "1280x720+0+1080");
        if (keep)
            preview.keep();
        else
            preview.revert();
        EXPECT_FALSE(preview.active());
        settle();
        EXPECT_EQ(xrandr("DUMMY2"), keep ? "1280x720+0+1080" : "1024x768+0+1080");
    }
    EXPECT_EQ(xrandr("DUMMY1"), "primary 1280x720+1920+0") << "the others stay as they were";
    EXPECT_EQ(xrandr("DUMMY0"), "1920x1080+0+0");
}

TEST_F(X11Preview, AMoveShowsAndIsKeptOrReverted)
{
    DisplayPreview preview;
    for (bool keep : {false, true}) {
        SCOPED_TRACE(keep ? "keep" : "revert");
        preview.start(DisplayEdit::move(listed("DUMMY2"), listed("DUMMY1"), OvraEdge::right));
        ASSERT_TRUE(preview.active());
        settle();
        EXPECT_TRUE(preview.active()->after());
        const Rect moved = displays().bounds(listed("DUMMY2").id);
        const Rect next = displays().bounds(listed("DUMMY1").id);
        // To the right of DUMMY1 means the left edge equals DUMMY1's right edge.
        EXPECT_EQ(moved.x, next.x + next.width) << "to the right of DUMMY1";
        if (keep)
            preview.keep();
        else
            preview.revert();
        settle();
        const Rect now = displays().bounds(listed("DUMMY2").id);
        const Rect nextNow = displays().bounds(listed("DUMMY1").id);
        if (keep) {
            EXPECT_EQ(now.x, nextNow.x + nextNow.width);
            EXPECT_EQ(now.y - nextNow.y, moved.y - next.y);
        } else {
            // Bounds are measured from the main display: DUMMY2's x of 0 on the server, minus
            // DUMMY1's x of 1920, gives -1920.
            EXPECT_EQ(now, (Rect{-1920, 1080, 1024, 768}));
            EXPECT_EQ(xrandr("DUMMY1"), "primary 1280x720+1920+0");
        }
        EXPECT_EQ(displays().mainDisplay(), listed("DUMMY1").id) << "the main display stays";
    }
}

TEST_F(X11Preview, TheMainDisplayMovesToAnotherOutputAndBackOnRevert)
{
    DisplayPreview preview;
    // The three outputs' xrandr text is saved so the revert can be compared exactly.
    const std::string layout = xrandr("DUMMY0") + " " + xrandr("DUMMY1") + " " + xrandr("DUMMY2");
    preview.start(DisplayEdit::main(listed("DUMMY2")));
    settle();
    ASSERT_TRUE(preview.active());
    EXPECT_EQ(displays().mainDisplay(), listed("DUMMY2").id);
    EXPECT_EQ(displays().bounds(listed("DUMMY2").id).x, 0);
    preview.revert();
    settle();
    EXPECT_EQ(displays().mainDisplay(), listed("DUMMY1").id);
    EXPECT_EQ(xrandr("DUMMY0") + " " + xrandr("DUMMY1") + " " + xrandr("DUMMY2"), layout);

    // Bounds shift when the main display changes, so the check compares each output's offset from
    // the new main with its offset from that output before.
    for (const char* name : {"DUMMY2", "DUMMY0"}) {
        SCOPED_TRACE(name);
        const OvraDisplay display = listed(name);
        const std::map<std::string, Rect> before = {{"DUMMY0", displays().bounds(listed("DUMMY0").id)},
                                                    {"DUMMY1", displays().bounds(listed("DUMMY1").id)},
                                                    {"DUMMY2", displays().bounds(listed("DUMMY2").id)}};
        preview.start(DisplayEdit::main(display));
        settle();
        ASSERT_TRUE(preview.active());
        EXPECT_TRUE(preview.active()->after());
        preview.keep();
        EXPECT_EQ(displays().mainDisplay(), display.id);
        // rfind with position 0 tests that the xrandr text starts with the primary marker.
        EXPECT_EQ(xrandr(name).rfind("primary ", 0), 0u) << xrandr(name);
        // The picture of the desktop stays: every output keeps its place beside the others.
        const Rect main = displays().bounds(display.id);
        for (const auto& [other, was] : before) {
            const Rect now = displays().bounds(listed(other).id);
            EXPECT_EQ(now.x - main.x, was.x - before.at(name).x) << other;
            EXPECT_EQ(now.y - main.y, was.y - before.at(name).y) << other;
        }
    }
}

TEST_F(X11Preview, AMirrorShowsItsSourceAndEndsIndependent)
{
    DisplayPreview preview;
    const OvraDisplay source = listed("DUMMY1");
    preview.start(DisplayEdit::mirror(listed("DUMMY2"), source));
    settle();
    ASSERT_TRUE(preview.active());
    EXPECT_TRUE(preview.active()->after());
    EXPECT_EQ(displays().mirrorSource(listed("DUMMY2").id), source.id);
    // A mirror takes its source's area, 1920,0, in a mode of its own that has the source's size,
    // 1280x720.
    EXPECT_EQ(xrandr("DUMMY2"), "1280x720+1920+0") << "its source's area, in a mode of its size";
    preview.revert();
    settle();
    EXPECT_EQ(displays().mirrorSource(listed("DUMMY2").id), 0u);
    EXPECT_EQ(xrandr("DUMMY2"), "1024x768+0+1080");

    preview.start(DisplayEdit::mirror(listed("DUMMY2"), source));
    settle();
    preview.keep();
    EXPECT_EQ(displays().mirrorSource(listed("DUMMY2").id), source.id);
    // Ending the kept mirror leaves DUMMY2 independent, takes DUMMY1 out of any mirror set and
    // leaves DUMMY1 where it was.
    preview.start(DisplayEdit::mirror(listed("DUMMY2"), std::nullopt));
    settle();
    preview.keep();
    EXPECT_EQ(displays().mirrorSource(listed("DUMMY2").id), 0u);
    EXPECT_FALSE(displays().isInMirrorSet(source.id));
    EXPECT_EQ(xrandr("DUMMY1"), "primary 1280x720+1920+0");
}

TEST_F(X11Preview, AMirrorIsReadWithTheSourceItWasMadeWithAndUndoneExactly)
{
    // The main display elsewhere; DUMMY0 in a mode that has a twin of the same size and rate.
    ASSERT_TRUE(server_->run("xrandr --newmode 1920x1080_twin 173 1920 2048 2248 2576 1080 1083 1088 1120 +hsync +vsync"
                             " && xrandr --addmode DUMMY0 1920x1080_twin && xrandr --output DUMMY0 --mode 1920x1080_twin"
                             " --output DUMMY3 --mode 1024x768_60 --pos 1024x1080"));
    const std::string before = layout();
    ASSERT_EQ(modeName("DUMMY0"), "1920x1080_twin");
    DisplayPreview preview;
    for (int undo = 0; undo < 2; ++undo) {
        SCOPED_TRACE(undo == 0 ? "reverted" : "kept, then extended");
        const OvraDisplay first = listed("DUMMY0");
        const OvraDisplay fourth = listed("DUMMY3");
        preview.start(DisplayEdit::mirror(first, fourth));
        settle();
        ASSERT_TRUE(preview.active());
        EXPECT_TRUE(preview.active()->after()) << "the change showed";
        EXPECT_EQ(xrandr("DUMMY0"), "1024x768+1024+1080");
        // Read the way it was made, here and by every other client of the server.
        auto other = platform::x11::X11Platform::open(server_->display(), nullptr);
        ASSERT_TRUE(other);
        for (platform::DisplayServices* services : {&displays(), &other->displays()}) {
            EXPECT_EQ(services->mirrorSource(first.id), fourth.id);
            EXPECT_EQ(services->mirrorSource(fourth.id), 0u);
        }
        if (undo == 0) {
            preview.revert();
        } else {
            preview.keep();
            preview.start(DisplayEdit::mirror(listed("DUMMY0"), std::nullopt));
            settle();
            preview.keep();
        }
        EXPECT_FALSE(preview.active());
        EXPECT_EQ(modeName("DUMMY0"), "1920x1080_twin") << "the mode it had, not its twin";
        if (undo == 0) {
            // Only the revert restores the layout exactly; after unmirroring, DUMMY0's position is
            // reset by hand below before both passes compare the layout again.
            EXPECT_EQ(layout(), before) << "exactly as before";
        }
        EXPECT_EQ(xrandr("DUMMY3"), "1024x768+1024+1080") << "the source stays";
        ASSERT_TRUE(server_->run("xrandr --output DUMMY0 --mode 1920x1080_twin --pos 0x0"));
        EXPECT_EQ(layout(), before);
    }
}

TEST_F(X11Preview, AnOutputIsSwitchedOffAndOnAgainWhileAConfirmedDisplayStays)
{
    ScreenConnections connections;
    const std::vector<OvraDisplay> screens = DisplaySystem::list();
    const OvraDisplay first = listed("DUMMY0");
    const OvraDisplay third = listed("DUMMY2");
    // No output here is built in: only a display confirmed as physical keeps the user in control.
    EXPECT_FALSE(connections.canDisconnect(third, screens, {}, {}));
    EXPECT_FALSE(connections.canDisconnect(first, screens, {}, {first.id}));
    EXPECT_TRUE(connections.canDisconnect(third, screens, {}, {first.id}));
    // The refused disconnect must leave the output untouched.
    EXPECT_EQ(failureOf([&] { connections.disconnect(third, screens, {}, {}); }),
              "Keep another physical display active and extend this display before disconnecting it.");
    EXPECT_EQ(xrandr("DUMMY2"), "1024x768+0+1080");

    connections.disconnect(third, screens, {}, {first.id});
    EXPECT_FALSE(displays().isOnline(third.id));
    // Empty xrandr text means the output is switched off.
    EXPECT_EQ(xrandr("DUMMY2"), "");
    ASSERT_EQ(connections.disconnected().size(), 1u);
    EXPECT_EQ(connections.disconnected().front().id, third.id);

    connections.reconnect(connections.disconnected().front());
    EXPECT_TRUE(connections.disconnected().empty());
    EXPECT_TRUE(displays().isOnline(third.id));
    // After reconnect the output has the same key, mode and position, and the other outputs stay
    // as they were.
    EXPECT_EQ(listed("DUMMY2").key, third.key);
    EXPECT_EQ(xrandr("DUMMY2"), "1024x768+0+1080") << "back as it was";
    EXPECT_EQ(xrandr("DUMMY1"), "primary 1280x720+1920+0");
}

} // namespace
} // namespace vantile

#endif

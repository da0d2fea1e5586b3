// Rotation on a real X server: the dummy driver's CRTCs offer no rotation, so every way to turn
// a display must say that it did not happen.

#include "x11_scene.h"

#ifdef VANTILE_HAVE_X11_PLATFORM

#include "display/display_details.h"
#include "display/display_preview.h"
#include "display/rotation.h"
#include "display/rotation_panel.h"
#include "platform/x11/x11_panel_rotation.h"

#include "support/failure.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vantile {
namespace {

using test::failureOf;

class X11Rotation : public test::X11Scene { };

TEST_F(X11Rotation, ACrtcThatCannotRotateSaysSo)
{
    const OvraDisplay display = listed("DUMMY1");
    const DisplayID id = display.id;
    const Rect bounds = displays().bounds(id);

    // The panel class is there, so the feature is on; this display's CRTC offers no rotation.
    std::unique_ptr<platform::RotationPanel> panel = OVPanel(id);
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->displayID(), id);
    EXPECT_FALSE(panel->canChangeOrientation());
    EXPECT_FALSE(OVCanRotateDisplay(id));
    EXPECT_FALSE(OVRequestRotation(id, 90));
    EXPECT_THROW(panel->setOrientation(90), platform::PanelRaised);
    EXPECT_FALSE(OVPanel(0x7FFF)) << "no panel for an output that is not there";
    EXPECT_TRUE(DisplayDetails::rotationChoices(display).empty());

    // The preview refuses before it starts a worker.
    DisplayPreview preview;
    EXPECT_EQ(failureOf([&] { preview.previewRotation(display, 90); }),
              "This display does not currently support that rotation.");
    EXPECT_FALSE(preview.rotation());

    // The worker, started anyway (a real process on the same server), refuses too.
    EXPECT_EQ(failureOf([&] { DisplayRotationPreview(id, display.key, 0, 90); }),
              "X11 did not confirm the requested orientation.");

    EXPECT_EQ(displays().rotation(id), 0.0);
    EXPECT_EQ(displays().bounds(id), bounds);
    EXPECT_EQ(xrandr("DUMMY1"), "primary 1280x720+1920+0");
}

// The worker's own words: it starts on the X11 platform, finds the display and answers that the
// step failed; it does not crash or end without a word.
TEST_F(X11Rotation, TheWorkerFindsTheDisplayAndAnswersFailed)
{
    const OvraDisplay display = listed("DUMMY2");
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    const std::string id = std::to_string(display.id), key = display.key.toStdString();
    pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(fds[1], STDIN_FILENO);
        const char* argv[] = {VANTILE_EXE, kRotationWorkerFlag, id.c_str(), key.c_str(), "0", "270", nullptr};
        ::execv(VANTILE_EXE, const_cast<char**>(argv));
        ::_exit(127);
    }
    ::close(fds[1]);
    EXPECT_EQ(receiveRotationByte(fds[0], 5000), RotationByte::ready);
    ASSERT_TRUE(platform::sendByte(fds[0], std::uint8_t(RotationByte::rotate)));
    EXPECT_EQ(receiveRotationByte(fds[0], 5000), RotationByte::failed);
    EXPECT_EQ(receiveRotationByte(fds[0], 5000), std::nullopt) << "nothing after its last word";
    ::close(fds[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(displays().rotation(display.id), 0.0);
}

TEST(X11RotationBits, RightAnglesOnly)
{
    using platform::x11::rotationBit;
    using platform::x11::rotationDegrees;
    for (int degrees : {0, 90, 180, 270})
        EXPECT_EQ(rotationDegrees(rotationBit(degrees)), degrees);
    EXPECT_EQ(rotationBit(45), 0);
    EXPECT_EQ(rotationBit(360), 0);
}

} // namespace
} // namespace vantile

#endif

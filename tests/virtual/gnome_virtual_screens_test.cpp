// Virtual screens on GNOME: a monitor the compositor's screencast makes for as long as Vantile
// keeps its stream, against a headless mutter (one 1280x720 monitor, Meta-0) with PipeWire and
// its session manager on a private session bus. What the compositor answers another client of
// its own is the reference.
#include "platform/display_services.h"

#ifdef VANTILE_HAVE_GNOME_SCREENCAST

#include "display/display_edit.h"
#include "display/display_preview.h"
#include "display/display_state.h"
#include "platform/gnome/gnome_platform.h"
#include "platform/gnome/screencast/mutter_screencast.h"
#include "platform/local_process.h"
#include "support/mutter_session.h"
#include "support/process.h"
#include "virtual/virtual_screens.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace vantile::gnome_virtual_test {
namespace {

using Clock = std::chrono::steady_clock;
using platform::gnome::MutterMonitor;
using platform::gnome::MutterState;

// The identifier the GNOME platform gives connector Meta-0, the headless compositor's only
// physical monitor.
const DisplayID kMeta0 = platform::gnome::connectorIdentifier("Meta-0");

// An in-memory profile store that ignores the key. An empty `saved` reads back as no data at all.
struct Store final : ProfileStore {
    QByteArray saved;
    std::optional<QByteArray> dataForKey(const QString&) const override
    {
        return saved.isEmpty() ? std::nullopt : std::optional(saved);
    }
    void setData(const QByteArray& value, const QString&) override { saved = value; }
};

class GnomeVirtualScreensTest : public ::testing::Test {
protected:
    // The order matters. The mutter session starts first, and the whole test is skipped when it
    // cannot. The application, the platform with its screencast, and a second bus connection
    // follow. The platform is installed for the process last.
    void SetUp() override
    {
        std::string why;
        session_ = test::MutterSession::start({"1280x720"}, &why, true);
        if (!session_)
            GTEST_SKIP() << "The GNOME virtual screen tests need a headless mutter with PipeWire: " << why;
        // The compositor's signals reach the main thread as the application's events.
        app_.emplace(argc_, argv_);
        platform_ = platform::gnome::GnomePlatform::open(session_->address(), &why);
        ASSERT_TRUE(platform_) << why;
        // Screencasts go through the session's own PipeWire remote, so streams reach the private
        // PipeWire and not a system one.
        platform_->setScreencast(platform::gnome::makeMutterScreencast(platform_->bus(), session_->pipewireRemote()));
        // A separate connection to the display configuration, used to see what the compositor
        // reports rather than the platform's view.
        other_ = platform::gnome::DisplayConfigBus::open(session_->address(), &why);
        ASSERT_TRUE(other_) << why;
        installed_.emplace(*platform_);
    }
    void TearDown() override
    {
        // Teardown runs in reverse of setup: the platform is uninstalled before it is destroyed,
        // and the application goes last.
        installed_.reset();
        platform_.reset();
        app_.reset();
    }

    // The monitor as another client reads it: "WxH scale S at X,Y", or "" where it is not listed.
    std::string monitor(DisplayID id)
    {
        // The compositor's state is read afresh through `other_` on each call.
        const std::optional<MutterState> state = other_->state();
        const MutterMonitor* m = state ? state->online(id) : nullptr;
        // Gives "" when the monitor is not online or has no current mode.
        if (!m || !m->currentMode())
            return "";
        const auto* logical = state->logicalOf(m->connector);
        // The scale is cut to an int, so a logical scale of 2.0 reads as "scale 2".
        return std::to_string(m->currentMode()->width) + "x" + std::to_string(m->currentMode()->height) + " scale "
            + std::to_string(int(logical->scale)) + " at " + std::to_string(logical->x) + "," + std::to_string(logical->y);
    }
    // Waits up to ten seconds for the monitor to be listed so, or to go ("").
    bool becomes(DisplayID id, const std::string& wanted)
    {
        // Polls every 50 ms for up to 10 seconds, and succeeds at once if the monitor already
        // matches.
        const auto deadline = Clock::now() + std::chrono::seconds(10);
        while (monitor(id) != wanted) {
            if (Clock::now() >= deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return true;
    }
    // Looks the display up in DisplaySystem::list(). When it is absent, a non-fatal failure is
    // recorded and a default OvraDisplay is returned, so the test goes on.
    OvraDisplay listed(DisplayID id)
    {
        for (const OvraDisplay& d : DisplaySystem::list())
            if (d.id == id)
                return d;
        ADD_FAILURE() << id << " is not listed";
        return {};
    }

    // QCoreApplication keeps references to argc and argv, so these members must outlive `app_`.
    // They are declared before it and therefore destroyed after it.
    int argc_ = 1;
    char name_[6] = "tests";
    char* argv_[2] = {name_, nullptr};
    std::optional<QCoreApplication> app_;
    std::unique_ptr<test::MutterSession> session_;
    std::unique_ptr<platform::gnome::GnomePlatform> platform_;
    std::unique_ptr<platform::gnome::DisplayConfigBus> other_;
    std::optional<platform::ScopedPlatform> installed_;
    // A guardian is the program's own executable.
    platform::ScopedExecutable helper_{std::string(VANTILE_EXE)};
};

TEST_F(GnomeVirtualScreensTest, AScreenFromTheFormIsADisplayOfTheDesktopUntilItIsReleased)
{
    // Made with no profile store.
    VirtualScreens screens(nullptr);
    const DisplayID id = screens.create(1280, 720, false, QStringLiteral("Desk"), true, false);
    EXPECT_EQ(screens.displayIDs(), std::set<DisplayID>{id});
    // Meta-0 is 1280 wide, so a screen to its right starts at x = 1280.
    EXPECT_EQ(monitor(id), "1280x720 scale 1 at 1280,0") << "beside the monitor, at the size asked for";

    // In the listing of another process.
    const test::RunResult run = test::runVantile(
        {"--list-displays"}, {{"VANTILE_PLATFORM", "gnome"}, {"VANTILE_WORLD", ""},
                              {"DBUS_SESSION_BUS_ADDRESS", session_->address()},
                              {"XDG_RUNTIME_DIR", session_->runtimeDirectory()}});
    // Another process, using the gnome platform on the same session bus and runtime directory with
    // no world file, must list the screen too.
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("\"id\" : " + std::to_string(id) + ",\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("\"activeMode\" : \"1280 × 720 · 1× · 60 Hz\""), std::string::npos) << run.out;

    // Arranged and mirrored like any display.
    {
        DisplayPreview preview;
        // Moving the screen below Meta-0, whose height is 720, puts it at (0, 720). Reverting puts
        // it back at (1280, 0).
        preview.start(DisplayEdit::move(listed(id), listed(kMeta0), OvraEdge::below));
        ASSERT_TRUE(preview.active());
        EXPECT_EQ(monitor(id), "1280x720 scale 1 at 0,720");
        preview.revert();
        EXPECT_EQ(monitor(id), "1280x720 scale 1 at 1280,0");
    }
    {
        DisplayPreview preview;
        // Meta-0 becomes the mirror of the virtual screen. After revert, a mirror source of 0
        // means it mirrors nothing.
        preview.start(DisplayEdit::mirror(listed(kMeta0), listed(id)));
        ASSERT_TRUE(preview.active());
        EXPECT_EQ(platform_->displays().mirrorSource(kMeta0), id);
        preview.revert();
        EXPECT_EQ(platform_->displays().mirrorSource(kMeta0), 0u);
    }

    // displayIDs empties at once. The compositor removes the monitor later, which `becomes` waits
    // for.
    screens.releaseAll();
    EXPECT_TRUE(screens.displayIDs().empty());
    EXPECT_TRUE(becomes(id, "")) << "the monitor goes with its screen";
}

TEST_F(GnomeVirtualScreensTest, ASavedHiDPIProfileIsTwiceItsSizeShownAtScaleTwo)
{
    auto store = std::make_unique<Store>();
    // A HiDPI profile of 960 × 540 logical points becomes a 1920 × 1080 monitor at scale 2, placed
    // to the right of Meta-0.
    store->saved = R"([{"id":5,"name":"Saved","width":960,"height":540,"hiDPI":true,"reconnectOnLaunch":true}])";
    VirtualScreens screens(std::move(store));
    ASSERT_EQ(screens.profiles().size(), 1u);
    const DisplayID id = screens.connect(screens.profiles()[0]);
    EXPECT_TRUE(becomes(id, "1920x1080 scale 2 at 1280,0"));
    const platform::ModeRef mode = platform_->displays().currentMode(id);
    ASSERT_TRUE(mode);
    // The platform reports the logical width, 960, together with the pixel width, 1920.
    EXPECT_EQ(mode->width, 960) << "the logical size asked for";
    EXPECT_EQ(mode->pixelWidth, 1920);
    // While the screen is connected, the profile maps back to its display.
    EXPECT_EQ(screens.connectedID(screens.profiles()[0]), id);
    screens.release(id);
    EXPECT_TRUE(becomes(id, ""));
}

TEST_F(GnomeVirtualScreensTest, TheStreamOfAVirtualScreenShowsItsPicture)
{
    VirtualScreens screens(nullptr);
    const DisplayID id = screens.create(800, 600, false, std::nullopt, false, false);
    platform::CaptureConfiguration c;
    c.width = 800;
    c.height = 600;
    // A stream of the virtual screen at 800 × 600. Stream errors are ignored here; the start
    // result is checked separately.
    auto stream = platform_->screenCapture().makeStream({id, {}, {}, true}, c, [](const platform::CaptureError&) {});
    platform::FrameRef last;
    stream->addScreenOutput([&](const platform::CaptureSample& sample) {
        if (sample.image)
            last = sample.image;
    });
    // The outer optional stays empty until startCapture's callback runs, and the inner one is
    // empty on success. So `started && !*started` means the callback ran with no error.
    std::optional<std::optional<platform::CaptureError>> started;
    stream->startCapture([&](std::optional<platform::CaptureError> e) { started = e; });
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    // Events are processed by hand, because the compositor's signals reach this thread as
    // application events. The loop stops at the first image or after 10 seconds.
    while (!last && Clock::now() < deadline)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_TRUE(started && !*started);
    ASSERT_TRUE(last) << "no picture of the virtual screen";
    EXPECT_EQ(last->width, 800);
    EXPECT_EQ(last->height, 600);
    stream->stopCapture([](std::optional<platform::CaptureError>) {});
}

// The probe, a process that makes a virtual screen and ends when told or killed.
class Owner {
public:
    // Forks the probe with pipes to its standard input and output. It runs with the session bus
    // address and the PipeWire remote as its two arguments, and exits with 127 if execl fails.
    Owner(const test::MutterSession& session)
    {
        int in[2], out[2];
        EXPECT_EQ(::pipe2(in, O_CLOEXEC), 0);
        EXPECT_EQ(::pipe2(out, O_CLOEXEC), 0);
        pid_ = ::fork();
        // In the child, PR_SET_PDEATHSIG kills the probe if the test process dies first, so its
        // screen cannot outlive the test.
        if (pid_ == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            ::dup2(in[0], 0);
            ::dup2(out[1], 1);
            ::execl(VANTILE_VIRTUAL_SCREEN_PROBE, VANTILE_VIRTUAL_SCREEN_PROBE, session.address().c_str(),
                    session.pipewireRemote().c_str(), nullptr);
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        // The parent keeps only the write end of the probe's input and the read end of its output.
        input_ = in[1];
        output_ = out[0];
    }
    ~Owner()
    {
        // `input_` is already -1 once end() has closed it.
        if (input_ >= 0)
            ::close(input_);
        ::close(output_);
        // end() resets `pid_` to -1, so a probe that was already reaped is neither signalled nor
        // waited for again.
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    // Its report: the display, or the failure.
    std::string line()
    {
        std::string text;
        char c = 0;
        pollfd p{output_, POLLIN, 0};
        // Reads one byte at a time up to a newline, waiting up to 20 seconds for each byte. It
        // stops on a timeout, end of file or error, and returns what it has read so far, without
        // the newline.
        while (::poll(&p, 1, 20000) > 0 && ::read(output_, &c, 1) == 1 && c != '\n')
            text += c;
        return text;
    }
    // Ends it: its standard input closes, or it is killed.
    int end(bool kill)
    {
        // Without kill, closing the probe's input lets it see end of file and exit by itself. With
        // kill, SIGKILL comes first. Either way the wait status is returned.
        if (kill)
            ::kill(pid_, SIGKILL);
        ::close(input_);
        input_ = -1;
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        return status;
    }

private:
    pid_t pid_ = -1;
    int input_ = -1;
    int output_ = -1;
};

TEST_F(GnomeVirtualScreensTest, AScreenGoesWithTheProcessThatOwnsItEvenKilled)
{
    // Both endings are tried: a probe that quits when its input closes, and one killed with
    // SIGKILL. In each case the compositor must drop the monitor.
    for (bool kill : {false, true}) {
        SCOPED_TRACE(kill ? "killed" : "quit");
        Owner owner(*session_);
        const std::string said = owner.line();
        // A failure report that starts with no digits parses as 0, which the next assertion
        // rejects while showing the report.
        const DisplayID id = DisplayID(std::strtoul(said.c_str(), nullptr, 10));
        ASSERT_NE(id, 0u) << said;
        // The probe's screen is 1024 × 768, placed to the right of the 1280-wide Meta-0.
        EXPECT_EQ(monitor(id), "1024x768 scale 1 at 1280,0");
        const int status = owner.end(kill);
        // A killed probe must end by a signal. One that quits must exit normally with status 0.
        if (kill)
            EXPECT_TRUE(WIFSIGNALED(status));
        else
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        EXPECT_TRUE(becomes(id, ""));
    }
}

} // namespace
} // namespace vantile::gnome_virtual_test

#endif

// The preview's countdown on a real X server: a change nobody keeps goes back after 15 s of the
// monotonic clock (virtual time here), one that is kept stays.

#include "async/virtual_scheduler.h"
#include "platform/display_services.h"

#ifdef VANTILE_HAVE_X11_PLATFORM

#include "platform/fake/shell_fakes.h"
#include "platform/local_process.h"
#include "platform/x11/x11_platform.h"
#include "state/ovra_state.h"
#include "state/user_defaults.h"

#include "support/dummy_x_server.h"
#include "support/state_probe.h"
#include "support/temp_dir.h"

#include <QSettings>

#include <gtest/gtest.h>

#include <map>
#include <optional>

namespace vantile {
namespace {

using namespace std::chrono_literals;

// Fixture: a dummy X server, the X11 platform opened on it, and an OvraState backed by an INI file
// in a temp dir, all timed by a virtual scheduler. Members are declared in dependency order, so
// destruction runs in reverse: state_ goes before the shell, defaults and platform it uses.
class X11Countdown : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string why;
        server_ = test::DummyXServer::start(&why);
        // With no dummy X server the test is skipped with the reason, not failed.
        if (!server_)
            GTEST_SKIP() << "The X11 countdown needs a dummy X server: " << why;
        ASSERT_TRUE(server_->showOutputs());
        environment_.emplace(*server_);
        platform_ = platform::x11::X11Platform::open(server_->display(), &why);
        ASSERT_TRUE(platform_) << why;
        installed_.emplace(*platform_);
        // Defaults live in this test's temp dir, so no run sees settings from another.
        defaults_ = std::make_unique<UserDefaults>(std::make_unique<QSettings>(
            QString::fromStdString((dir_ / "defaults.ini").string()), QSettings::IniFormat));
        state_ = std::make_unique<OvraState>(*defaults_, &shell_);
        // Messages are kept so each test can require that none were shown; the preview callbacks
        // do nothing.
        state_->showMessage = [this](const QString& text) { messages_.push_back(text); };
        state_->presentPreview = [] {};
        state_->closePreview = [] {};
        state_->start();
    }
    // state_ is reset explicitly first; after a skipped SetUp it is still empty and reset does
    // nothing.
    void TearDown() override { state_.reset(); }

    // On a miss this records a failure and returns a default display, so the caller carries on.
    OvraDisplay listed(const std::string& name)
    {
        for (const OvraDisplay& d : state_->displays())
            if (d.name.toStdString() == name)
                return d;
        ADD_FAILURE() << name << " is not listed";
        return {};
    }
    // Reads the live bounds from the platform, not from the state's list.
    Rect bounds(const std::string& name) { return platform_->displays().bounds(listed(name).id); }
    int width(const std::string& name) { return int(bounds(name).width); }

    test::TempDir dir_;
    async::VirtualScheduler scheduler_;
    // scope_ is declared after scheduler_ and so is built after it; it makes the virtual scheduler
    // current for the timers the state starts.
    async::ScopedScheduler scope_{scheduler_};
    std::unique_ptr<test::DummyXServer> server_;
    std::optional<test::ServerEnvironment> environment_;
    std::unique_ptr<platform::x11::X11Platform> platform_;
    std::optional<platform::ScopedPlatform> installed_;
    // A guardian is this program's own executable.
    platform::ScopedExecutable helper_{std::string(VANTILE_EXE)};
    std::unique_ptr<UserDefaults> defaults_;
    platform::fake::FakeShellServices shell_;
    std::unique_ptr<OvraState> state_;
    std::vector<QString> messages_;
};

TEST_F(X11Countdown, AModeChangeNobodyKeepsGoesBackAfterFifteenSeconds)
{
    // DUMMY2 must offer a 1280 × 720 mode; the assert stops the test if it does not.
    const OvraDisplay third = listed("DUMMY2");
    std::optional<OvraMode> small;
    for (const OvraMode& m : third.modes)
        if (m.width == 1280 && m.height == 720)
            small = m;
    ASSERT_TRUE(small);
    state_->changeMode(third, *small);
    ASSERT_TRUE(OvraStateProbe::preview(*state_).active());
    EXPECT_EQ(state_->countdown(), 15);
    // 14.9 s is inside the 15 s countdown, so the new width is still shown.
    scheduler_.advance(14900ms);
    EXPECT_EQ(width("DUMMY2"), 1280) << "still shown just before the end";
    EXPECT_TRUE(OvraStateProbe::preview(*state_).active());
    // 200 ms more passes 15 s, so the preview ends and the display returns to its earlier bounds.
    scheduler_.advance(200ms);
    EXPECT_FALSE(OvraStateProbe::preview(*state_).active());
    EXPECT_EQ(state_->countdown(), std::nullopt);
    EXPECT_EQ(bounds("DUMMY2"), (Rect{-1920, 1080, 1024, 768}));
    // gtest streams the message only when the check fails, so front() is read only when messages_
    // is non-empty.
    EXPECT_TRUE(messages_.empty()) << messages_.front().toStdString();
}

TEST_F(X11Countdown, AMoveNobodyKeepsGoesBackAndAKeptOneStays)
{
    // Both runs share one fixture; the first must fully restore the layout so the second starts
    // from the same place.
    for (bool keep : {false, true}) {
        SCOPED_TRACE(keep ? "keep" : "let it expire");
        state_->moveDisplay(listed("DUMMY2"), listed("DUMMY1"), OvraEdge::right);
        ASSERT_TRUE(OvraStateProbe::preview(*state_).active());
        // The 3 s advance lets the move take effect, so DUMMY2 starts at DUMMY1's right edge.
        scheduler_.advance(3s);
        const Rect next = bounds("DUMMY1");
        EXPECT_EQ(bounds("DUMMY2").x, next.x + next.width);
        if (keep)
            state_->finishPreview(true);
        // 15 s more is past the countdown whether or not the change was kept.
        scheduler_.advance(15s);
        EXPECT_FALSE(OvraStateProbe::preview(*state_).active());
        const Rect now = bounds("DUMMY2");
        if (keep)
            EXPECT_EQ(now.x, bounds("DUMMY1").x + bounds("DUMMY1").width);
        else
            EXPECT_EQ(now, (Rect{-1920, 1080, 1024, 768}));
        // In both runs DUMMY1 stays the main display.
        EXPECT_EQ(platform_->displays().mainDisplay(), listed("DUMMY1").id);
    }
    EXPECT_TRUE(messages_.empty()) << messages_.front().toStdString();
}

TEST_F(X11Countdown, AMirrorOntoAnOutputBesideTheMainDisplayGoesBackExactly)
{
    // Places DUMMY3 at x 1024, y 1080 with xrandr; the queued refresh and 1 s advance let the
    // state list it.
    ASSERT_TRUE(server_->run("xrandr --output DUMMY3 --mode 1024x768_60 --pos 1024x1080"));
    state_->queueRefresh();
    scheduler_.advance(1s);
    const std::map<std::string, Rect> before = {
        {"DUMMY0", bounds("DUMMY0")}, {"DUMMY1", bounds("DUMMY1")}, {"DUMMY2", bounds("DUMMY2")}, {"DUMMY3", bounds("DUMMY3")}};
    // DUMMY0 takes DUMMY3's picture and bounds, as the checks at 3 s show.
    state_->mirror(listed("DUMMY0"), listed("DUMMY3"));
    ASSERT_TRUE(OvraStateProbe::preview(*state_).active());
    scheduler_.advance(3s);
    EXPECT_EQ(platform_->displays().mirrorSource(listed("DUMMY0").id), listed("DUMMY3").id);
    EXPECT_EQ(bounds("DUMMY0"), before.at("DUMMY3"));
    // 3 s plus 13 s is past the 15 s countdown, so every output must be back at its recorded
    // bounds.
    scheduler_.advance(13s);
    EXPECT_FALSE(OvraStateProbe::preview(*state_).active());
    for (const auto& [name, was] : before)
        EXPECT_EQ(bounds(name), was) << name;
    // A mirror source of 0 means DUMMY0 no longer mirrors anything.
    EXPECT_EQ(platform_->displays().mirrorSource(listed("DUMMY0").id), 0u);
    EXPECT_TRUE(messages_.empty()) << messages_.front().toStdString();
}

} // namespace
} // namespace vantile

#endif

// The preview's countdown on a headless GNOME compositor: a change nobody keeps goes back after
// 15 s of the monotonic clock (virtual time here), one that is kept stays.

#include "async/virtual_scheduler.h"
#include "platform/display_services.h"

#ifdef VANTILE_HAVE_GNOME_PLATFORM

#include "platform/fake/shell_fakes.h"
#include "platform/gnome/gnome_platform.h"
#include "platform/local_process.h"
#include "state/ovra_state.h"
#include "state/user_defaults.h"

#include "support/mutter_session.h"
#include "support/state_probe.h"
#include "support/temp_dir.h"

#include <QSettings>

#include <gtest/gtest.h>

#include <optional>

namespace vantile {
namespace {

using namespace std::chrono_literals;

// Runs against a real headless mutter with two outputs, while OvraState's timers run on a virtual
// scheduler. SetUp installs the GNOME platform, opens the defaults from a temporary INI file, and
// starts the state with its preview callbacks stubbed. The helpers turn connector names into
// display ids.
class GnomeCountdown : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string why;
        session_ = test::MutterSession::start({"1920x1080", "1280x1024"}, &why);
        // Without mutter the test is skipped rather than failed.
        if (!session_)
            GTEST_SKIP() << "The GNOME countdown needs a headless mutter: " << why;
        platform_ = platform::gnome::GnomePlatform::open(session_->address(), &why);
        ASSERT_TRUE(platform_) << why;
        installed_.emplace(*platform_);
        defaults_ = std::make_unique<UserDefaults>(std::make_unique<QSettings>(
            QString::fromStdString((dir_ / "defaults.ini").string()), QSettings::IniFormat));
        state_ = std::make_unique<OvraState>(*defaults_, &shell_);
        state_->showMessage = [this](const QString& text) { messages_.push_back(text); };
        state_->presentPreview = [] {};
        state_->closePreview = [] {};
        state_->start();
    }
    // Drops the state while the platform, the session and the scheduler it used are still alive.
    void TearDown() override { state_.reset(); }

    OvraDisplay listed(const std::string& connector)
    {
        const DisplayID id = platform::gnome::connectorIdentifier(connector);
        for (const OvraDisplay& d : state_->displays())
            if (d.id == id)
                return d;
        // The failure is recorded and an empty display is returned so the test can go on, failing
        // later where the display is used.
        ADD_FAILURE() << connector << " is not listed";
        return {};
    }
    Rect bounds(const std::string& connector)
    {
        return platform_->displays().bounds(platform::gnome::connectorIdentifier(connector));
    }
    int scale(const std::string& connector)
    {
        const platform::ModeRef m = platform_->displays().currentMode(platform::gnome::connectorIdentifier(connector));
        // The scale is the integer ratio of pixel width to logical width: a mode 3840 pixels wide
        // shown at 1920 gives 2. It is 0 when there is no current mode.
        return m ? m->pixelWidth / m->width : 0;
    }

    test::TempDir dir_;
    async::VirtualScheduler scheduler_;
    async::ScopedScheduler scope_{scheduler_};
    std::unique_ptr<test::MutterSession> session_;
    std::unique_ptr<platform::gnome::GnomePlatform> platform_;
    std::optional<platform::ScopedPlatform> installed_;
    // A guardian is this program's own executable.
    platform::ScopedExecutable helper_{std::string(VANTILE_EXE)};
    std::unique_ptr<UserDefaults> defaults_;
    platform::fake::FakeShellServices shell_;
    std::unique_ptr<OvraState> state_;
    std::vector<QString> messages_;
};

TEST_F(GnomeCountdown, AHiDPIModeNobodyKeepsGoesBackAfterFifteenSecondsAndAKeptOneStays)
{
    // Both passes share one fixture; the first lets the change expire, so the second starts again
    // from scale 1.
    for (bool keep : {false, true}) {
        SCOPED_TRACE(keep ? "keep" : "let it expire");
        const OvraDisplay first = listed("Meta-0");
        ASSERT_EQ(first.modes.size(), 2u);
        state_->changeMode(first, first.modes[1]);
        ASSERT_TRUE(OvraStateProbe::preview(*state_).active());
        EXPECT_EQ(state_->countdown(), 15);
        // At 14.9 s the HiDPI mode is still shown; the extra 200 ms below reaches 15.1 s, past the
        // 15 s countdown.
        scheduler_.advance(14900ms);
        EXPECT_EQ(scale("Meta-0"), 2) << "still shown just before the end";
        if (keep)
            state_->finishPreview(true);
        scheduler_.advance(200ms);
        EXPECT_FALSE(OvraStateProbe::preview(*state_).active());
        EXPECT_EQ(state_->countdown(), std::nullopt);
        EXPECT_EQ(scale("Meta-0"), keep ? 2 : 1);
        // The second output keeps its place at x 1920 whether the change is kept or undone.
        EXPECT_EQ(bounds("Meta-1"), (Rect{1920, 0, 1280, 1024}));
    }
    // gtest builds the streamed message only when the check fails, so front() is evaluated only
    // when the list is not empty.
    EXPECT_TRUE(messages_.empty()) << messages_.front().toStdString();
}

} // namespace
} // namespace vantile

#endif

// Virtual screens through the central state on a headless GNOME compositor with PipeWire: the
// new-virtual-screen form's values (a screen mirrored onto a monitor), the end of the
// application, and the saved profile that reconnects at the next start.

#include "async/virtual_scheduler.h"
#include "platform/display_services.h"

#ifdef VANTILE_HAVE_GNOME_SCREENCAST

#include "platform/fake/shell_fakes.h"
#include "platform/gnome/gnome_platform.h"
#include "platform/gnome/screencast/mutter_screencast.h"
#include "platform/local_process.h"
#include "state/ovra_state.h"
#include "state/user_defaults.h"

#include "support/mutter_session.h"
#include "support/state_probe.h"
#include "support/temp_dir.h"

#include <QSettings>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <thread>

namespace vantile::gnome_virtual_state {
namespace {

using Clock = std::chrono::steady_clock;
using platform::gnome::connectorIdentifier;

class GnomeVirtualState : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string why;
        session_ = test::MutterSession::start({"1280x720", "1280x720"}, &why, true);
        if (!session_)
            GTEST_SKIP() << "The GNOME virtual screens need a headless mutter with PipeWire: " << why;
        platform_ = platform::gnome::GnomePlatform::open(session_->address(), &why);
        ASSERT_TRUE(platform_) << why;
        platform_->setScreencast(platform::gnome::makeMutterScreencast(platform_->bus(), session_->pipewireRemote()));
        installed_.emplace(*platform_);
    }
    void TearDown() override { state_.reset(); }

    // The application starts with the user's defaults of this test.
    void launch()
    {
        defaults_ = std::make_unique<UserDefaults>(std::make_unique<QSettings>(
            QString::fromStdString((dir_ / "defaults.ini").string()), QSettings::IniFormat));
        state_ = std::make_unique<OvraState>(*defaults_, &shell_);
        state_->showMessage = [this](const QString& text) { messages_.push_back(text); };
        state_->presentPreview = [] {};
        state_->closePreview = [] {};
        state_->start();
    }
    // The application ends, as at quit.
    void quit()
    {
        state_->stop();
        state_.reset();
        defaults_.reset();
    }
    // Whether the compositor lists the monitor, within ten seconds.
    bool listed(DisplayID id, bool wanted)
    {
        const auto deadline = Clock::now() + std::chrono::seconds(10);
        for (;;) {
            // The loop runs without the event loop that brings the compositor's change reports.
            platform_->bus().invalidate();
            const std::optional<platform::gnome::MutterState> state = platform_->bus().state();
            if ((state && state->online(id)) == wanted)
                return true;
            if (Clock::now() >= deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    std::optional<OvraDisplay> shown(DisplayID id)
    {
        for (const OvraDisplay& d : state_->displays())
            if (d.id == id)
                return d;
        return std::nullopt;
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

TEST_F(GnomeVirtualState, AScreenMadeByTheFormIsMirroredGoesAtQuitAndComesBackFromItsProfile)
{
    launch();
    const DisplayID monitor = connectorIdentifier("Meta-1");
    std::optional<OvraDisplay> target = shown(monitor);
    ASSERT_TRUE(target);
    state_->createVirtualScreen(1280, 720, false, QStringLiteral("  Desk  "), true, target->key);
    const std::set<DisplayID> live = OvraStateProbe::virtualScreens(*state_).displayIDs();
    ASSERT_EQ(live.size(), 1u);
    const DisplayID screen = *live.begin();
    ASSERT_TRUE(shown(screen));
    EXPECT_TRUE(state_->row(screen).isVirtual);
    EXPECT_EQ(state_->settingsTarget(), shown(screen)->key) << "the settings show the new screen";
    EXPECT_EQ(state_->virtualProfiles().front().name.toStdString(), "Desk");

    // The monitor mirrors the new screen, previewed; kept.
    scheduler_.advance(OvraState::kPairingInterval);
    EXPECT_EQ(platform_->displays().mirrorSource(monitor), screen);
    EXPECT_EQ(state_->countdown(), OvraState::kPreviewSeconds);
    state_->finishPreview(true);
    EXPECT_EQ(platform_->displays().mirrorSource(monitor), screen);

    quit();
    EXPECT_TRUE(listed(screen, false)) << "the screen goes with the application";

    // At the next start the saved profile reconnects.
    launch();
    const std::set<DisplayID> again = OvraStateProbe::virtualScreens(*state_).displayIDs();
    ASSERT_EQ(again.size(), 1u);
    EXPECT_TRUE(listed(*again.begin(), true));
    ASSERT_TRUE(shown(*again.begin()));
    ASSERT_TRUE(shown(*again.begin())->current);
    EXPECT_EQ(shown(*again.begin())->current->pixelWidth, 1280);
    EXPECT_TRUE(messages_.empty()) << messages_.front().toStdString();
    quit();
    EXPECT_TRUE(listed(*again.begin(), false));
}

} // namespace
} // namespace vantile::gnome_virtual_state

#endif

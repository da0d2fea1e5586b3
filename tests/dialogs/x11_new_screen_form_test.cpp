// The new-virtual-screen form on a real X server (Xorg with the dummy video driver): the screen
// it makes is a RandR monitor that the chosen output mirrors, saved, gone when the application
// stops and made again from its profile at the next start.
#include "platform/display_services.h"

#ifdef VANTILE_HAVE_X11_PLATFORM

#include "async/virtual_scheduler.h"
#include "dialogs/new_screen_form.h"
#include "platform/fake/shell_fakes.h"
#include "platform/local_process.h"
#include "platform/x11/x11_platform.h"
#include "state/ovra_state.h"
#include "state/user_defaults.h"

#include "support/dummy_x_server.h"
#include "support/state_probe.h"
#include "support/temp_dir.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <optional>

namespace vantile {
namespace {

using namespace std::chrono_literals;

class X11NewScreenForm : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string why;
        server_ = test::DummyXServer::start(&why);
        if (!server_)
            GTEST_SKIP() << "The X11 form test needs a dummy X server: " << why;
        // 3200 × 1848: DUMMY0 at the origin, DUMMY1 (primary) right of it, DUMMY2 below it.
        ASSERT_TRUE(server_->showOutputs());
        environment_.emplace(*server_);
        platform_ = platform::x11::X11Platform::open(server_->display(), &why);
        ASSERT_TRUE(platform_) << why;
        installed_.emplace(*platform_);
        defaults_ = std::make_unique<UserDefaults>(std::make_unique<QSettings>(
            QString::fromStdString((dir_ / "defaults.ini").string()), QSettings::IniFormat));
        launch();
    }
    void TearDown() override
    {
        if (state_)
            state_->stop();
        state_.reset();
    }

    void launch()
    {
        state_ = std::make_unique<OvraState>(*defaults_, &shell_);
        state_->showMessage = [this](const QString& text) { messages_.push_back(text); };
        state_->presentPreview = [] {};
        state_->closePreview = [] {};
        state_->start();
    }

    std::optional<OvraDisplay> listed(const std::string& name)
    {
        for (const OvraDisplay& d : state_->displays())
            if (d.name.toStdString() == name)
                return d;
        return std::nullopt;
    }

    std::string xrandr(const std::string& what)
    {
        std::string text;
        EXPECT_TRUE(server_->run("xrandr " + what, &text));
        return text;
    }
    bool monitorShown(const std::string& line) { return xrandr("--listmonitors").find(line) != std::string::npos; }
    bool screenIs(const std::string& size) { return xrandr("--query").find("current " + size + ",") != std::string::npos; }

    void advance(std::chrono::milliseconds by)
    {
        scheduler_.advance(by);
        QApplication::processEvents();
    }

    test::TempDir dir_;
    async::VirtualScheduler scheduler_;
    async::ScopedScheduler scope_{scheduler_};
    std::unique_ptr<test::DummyXServer> server_;
    std::optional<test::ServerEnvironment> environment_;
    std::unique_ptr<platform::x11::X11Platform> platform_;
    std::optional<platform::ScopedPlatform> installed_;
    // A guardian is the program's own executable.
    platform::ScopedExecutable helper_{std::string(VANTILE_EXE)};
    std::unique_ptr<UserDefaults> defaults_;
    platform::fake::FakeShellServices shell_;
    std::unique_ptr<OvraState> state_;
    std::vector<QString> messages_;
};

TEST_F(X11NewScreenForm, TheFormsScreenIsMirroredSavedAndMadeAgainFromItsProfile)
{
    int closes = 0;
    {
        QWidget window;
        auto* form = new NewScreenForm(*state_, [&] { ++closes; }, std::nullopt, &window);
        (new QVBoxLayout(&window))->addWidget(form);
        window.show();
        form->nameField()->setText("Rehearsal");
        form->widthField()->setText("1280");
        form->heightField()->setText("720");
        const int index = form->desktopPicker()->findText("Mirror onto DUMMY2");
        ASSERT_GE(index, 0);
        form->desktopPicker()->setCurrentIndex(index);
        emit form->desktopPicker()->activated(index);
        form->reconnectToggle()->setChecked(true);
        form->createButton()->click();
    }
    EXPECT_EQ(closes, 1);
    ASSERT_TRUE(listed("Rehearsal")) << "the new screen is listed at once";
    const OvraDisplay screen = *listed("Rehearsal");
    EXPECT_TRUE(state_->isVirtual(screen.id));
    EXPECT_EQ(state_->settingsTarget(), screen.key);
    EXPECT_TRUE(monitorShown(" Rehearsal 1280/296x720/166+3200+0")) << xrandr("--listmonitors");
    EXPECT_TRUE(screenIs("4480 x 1848"));

    // The pairing mirrors DUMMY2 onto it, under the countdown; nobody keeps it, and it goes back.
    advance(100ms);
    ASSERT_TRUE(state_->countdown());
    const DisplayID dummy2 = listed("DUMMY2")->id;
    EXPECT_EQ(platform_->displays().mirrorSource(dummy2), screen.id);
    EXPECT_EQ(platform_->displays().bounds(dummy2), platform_->displays().bounds(screen.id));
    advance(16s);
    EXPECT_FALSE(state_->countdown());
    EXPECT_EQ(platform_->displays().mirrorSource(dummy2), 0u);

    // The application stops: the screen goes and the X screen shrinks back.
    state_->stop();
    state_.reset();
    EXPECT_FALSE(monitorShown("Rehearsal")) << xrandr("--listmonitors");
    EXPECT_TRUE(screenIs("3200 x 1848"));

    // At the next start the saved profile reconnects, with the identity it had.
    launch();
    ASSERT_EQ(state_->virtualProfiles().size(), 1u);
    ASSERT_TRUE(listed("Rehearsal"));
    EXPECT_EQ(listed("Rehearsal")->key, screen.key);
    EXPECT_TRUE(monitorShown(" Rehearsal 1280/296x720/166+3200+0")) << xrandr("--listmonitors");
    EXPECT_TRUE(messages_.empty()) << messages_.front().toStdString();
}

} // namespace
} // namespace vantile

#endif

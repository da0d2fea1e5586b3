// The brightness slider of the menu panel on a real X server drives a laptop panel's backlight
// through the login manager: Xorg with the dummy driver, DUMMY0 taken for the built-in panel,
// a fake sysfs tree and python3-dbusmock's login manager on a bus of the test's own.
#include "platform/display_services.h"

#ifdef VANTILE_HAVE_X11_PLATFORM

#include "menu/pill_slider.h"
#include "menu/quick_panel.h"
#include "menu/quick_screen.h"
#include "platform/fake/shell_fakes.h"
#include "platform/linuxhw/backlight_panel.h"
#include "platform/local_process.h"
#include "platform/x11/x11_platform.h"
#include "state/ovra_state.h"
#include "state/user_defaults.h"

#include "support/dummy_x_server.h"
#include "support/fake_sysfs.h"
#include "support/logind_bus.h"
#include "support/temp_dir.h"

#include <QApplication>
#include <QSettings>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <optional>

namespace vantile {
namespace {

using platform::DisplayID;

// The X11 display services with one output taken for the built-in panel: the dummy driver
// names its outputs DUMMY0, DUMMY1..., never like a laptop's eDP-1.
class LaptopDisplays final : public platform::DisplayServices {
public:
    // Holds the X11 services by reference, so they must outlive this object. panel is the output
    // to treat as built-in.
    LaptopDisplays(platform::DisplayServices& x11, DisplayID panel) : x11_(x11), panel_(panel) { }
    // The chosen output counts as built-in only while it is online. Every other query is forwarded
    // to X11 unchanged.
    bool isBuiltin(DisplayID id) override { return id == panel_ && x11_.isOnline(id); }

    DisplayID mainDisplay() override { return x11_.mainDisplay(); }
    std::int32_t onlineDisplays(std::uint32_t capacity, DisplayID* ids, std::uint32_t* count) override
    {
        return x11_.onlineDisplays(capacity, ids, count);
    }
    bool isOnline(DisplayID id) override { return x11_.isOnline(id); }
    bool isActive(DisplayID id) override { return x11_.isActive(id); }
    bool isMain(DisplayID id) override { return x11_.isMain(id); }
    std::uint32_t vendorNumber(DisplayID id) override { return x11_.vendorNumber(id); }
    std::uint32_t modelNumber(DisplayID id) override { return x11_.modelNumber(id); }
    std::uint32_t serialNumber(DisplayID id) override { return x11_.serialNumber(id); }
    DisplayID mirrorSource(DisplayID id) override { return x11_.mirrorSource(id); }
    bool isInMirrorSet(DisplayID id) override { return x11_.isInMirrorSet(id); }
    platform::Rect bounds(DisplayID id) override { return x11_.bounds(id); }
    double rotation(DisplayID id) override { return x11_.rotation(id); }
    platform::Size screenSize(DisplayID id) override { return x11_.screenSize(id); }
    std::optional<std::string> uuid(DisplayID id) override { return x11_.uuid(id); }
    DisplayID displayForUuid(const std::string& uuid) override { return x11_.displayForUuid(uuid); }
    platform::ModeRef currentMode(DisplayID id) override { return x11_.currentMode(id); }
    std::optional<std::vector<platform::ModeRef>> allModes(DisplayID id, bool duplicate) override
    {
        return x11_.allModes(id, duplicate);
    }

private:
    // Not owned; the X11 platform's services must outlive this wrapper.
    platform::DisplayServices& x11_;
    DisplayID panel_;
};

// The X11 platform's private names, with the backlight's answered by the laptop's backlight.
class LaptopNames final : public platform::PrivateNames {
public:
    // Both references are kept, not owned, and must outlive this object.
    LaptopNames(platform::PrivateNames& x11, const platform::linuxhw::PanelBacklight& backlight)
        : x11_(x11), backlight_(backlight)
    {
    }
    bool openLibrary(const std::string& path) override
    {
        // The backlight library's path is answered by whether the backlight is present. Every
        // other path goes to X11.
        return path == platform::BacklightService::kLibrary ? backlight_.present() : x11_.openLibrary(path);
    }
    bool lookup(const std::string& name) override
    {
        // The getter and the setter name both report the backlight's presence, so one is found
        // exactly when the other is.
        if (name == platform::BacklightService::kGetName || name == platform::BacklightService::kSetName)
            return backlight_.present();
        return x11_.lookup(name);
    }

private:
    platform::PrivateNames& x11_;
    const platform::linuxhw::PanelBacklight& backlight_;
};

// The X11 platform on a laptop whose panel is `panel`, its backlight in a fake sysfs tree.
class LaptopPlatform final : public platform::Platform {
public:
    // Members are built in declaration order, so displays_ exists before backlight_'s lambda can
    // call it through this. names_ comes last, because it takes a reference to backlight_.
    LaptopPlatform(platform::x11::X11Platform& x11, DisplayID panel, const std::filesystem::path& sysfs,
                   const std::string& bus)
        : x11_(x11)
        , displays_(x11.displays(), panel)
        , backlight_([this](DisplayID id) { return displays_.isBuiltin(id); }, sysfs, bus)
        , names_(x11.privateNames(), backlight_)
    {
    }
    // Displays, private names and the backlight are this laptop's own. Every other service is
    // forwarded to the X11 platform.
    platform::DisplayServices& displays() override { return displays_; }
    platform::PrivateNames& privateNames() override { return names_; }
    platform::BacklightService& backlight() override { return backlight_; }

    platform::WindowServerModes& windowServer() override { return x11_.windowServer(); }
    platform::ScreenDirectory& screens() override { return x11_.screens(); }
    platform::DisplayConfigurator& configurator() override { return x11_.configurator(); }
    platform::FramebufferI2C& framebufferI2C() override { return x11_.framebufferI2C(); }
    platform::PanelRotation& panelRotation() override { return x11_.panelRotation(); }
    platform::DisplayInformation& displayInformation() override { return x11_.displayInformation(); }
    platform::DisplayEnabling& displayEnabling() override { return x11_.displayEnabling(); }
    platform::DesktopScreens& desktopScreens() override { return x11_.desktopScreens(); }
    platform::SystemEvents& systemEvents() override { return x11_.systemEvents(); }
    platform::TransferTables& transferTables() override { return x11_.transferTables(); }
    platform::HDRSwitch& hdrSwitch() override { return x11_.hdrSwitch(); }
    platform::ScreenCapture& screenCapture() override { return x11_.screenCapture(); }
    platform::VirtualDisplayClasses& virtualDisplays() override { return x11_.virtualDisplays(); }

private:
    platform::x11::X11Platform& x11_;
    LaptopDisplays displays_;
    platform::linuxhw::PanelBacklight backlight_;
    LaptopNames names_;
};

// Runs the whole path end to end: an X server output taken as the panel, a sysfs backlight, a
// login manager on a private bus, the state and the panel's slider.
TEST(X11BacklightSlider, TheSliderSetsTheLaptopPanelsBacklightThroughTheLoginManager)
{
    std::string why;
    auto server = test::DummyXServer::start(&why);
    // Without a dummy X server the test is skipped, and why gives the reason.
    if (!server)
        GTEST_SKIP() << "The backlight slider needs a dummy X server: " << why;
    ASSERT_TRUE(server->showOutputs());
    test::ServerEnvironment environment(*server);
    auto x11 = platform::x11::X11Platform::open(server->display(), &why);
    ASSERT_TRUE(x11) << why;
    DisplayID panel = 0;
    // Looks up DUMMY0's id in the RandR snapshot. It stays 0 if the output is missing, which the
    // assertion catches.
    for (const platform::x11::RandrOutput& o : x11->connection().snapshot()->outputs)
        if (o.name == "DUMMY0")
            panel = o.id;
    ASSERT_NE(panel, 0u);

    // A raw backlight of 0...1000 at 600 that this process may not write itself.
    test::FakeSysfs sysfs;
    // Card 0 gets an eDP-1 connector. The raw intel_backlight is linked to card0-eDP-1, with
    // maximum 1000 and current value 600.
    sysfs.addCard(0, "0000:00:02.0");
    sysfs.addConnector(0, "eDP-1");
    sysfs.addBacklight("intel_backlight", "raw", "card0-eDP-1", 1000, 600);
    // The login manager's module is beside the program.
    platform::ScopedExecutable program{std::string(VANTILE_EXE)};
    // The login manager needs a session. The test is skipped if the bus cannot start.
    auto logind = test::LogindBus::start(sysfs.root(), test::LogindBus::kWithSession, &why);
    if (!logind)
        GTEST_SKIP() << "The backlight slider " << why;
    // The laptop platform is installed for the rest of this scope.
    LaptopPlatform laptop(*x11, panel, sysfs.root(), logind->address());
    platform::ScopedPlatform installed(laptop);

    test::TempDir dir;
    // Defaults go to an INI file in a temporary directory, so the test starts from empty defaults.
    UserDefaults defaults(
        std::make_unique<QSettings>(QString::fromStdString((dir / "defaults.ini").string()), QSettings::IniFormat));
    platform::fake::FakeShellServices shell;
    OvraState state(defaults, &shell);
    std::vector<QString> messages;
    // Every message shown is collected, and the end of the test expects none.
    state.showMessage = [&](const QString& text) { messages.push_back(text); };
    state.presentPreview = [] {};
    state.closePreview = [] {};
    state.start();
    // Returns a copy of the display's current sample, or nullopt when it has none yet.
    auto sample = [&](DisplayID id) -> std::optional<BrightnessSample> {
        auto it = state.samples().find(id);
        return it == state.samples().end() ? std::nullopt : std::optional(it->second);
    };
    // Reads each display's brightness, then waits up to 10 s for the panel's sample.
    for (const OvraDisplay& d : state.displays())
        state.readBrightness(d);
    ASSERT_TRUE(QTest::qWaitFor([&] { return sample(panel).has_value(); }, 10000));
    // The raw 600 out of 1000 comes back as 0.6, read through the kApple method.
    EXPECT_EQ(sample(panel)->method, brightness::kApple);
    EXPECT_NEAR(sample(panel)->value, 0.6, 1e-6) << "the interface carries a float";

    // The panel is built with no-op callbacks and sized so every section has room.
    QuickPanel view(state, state.options(), [](double) {}, [] {});
    view.resize(284, 600);
    view.refreshNow();
    QuickScreen* section = view.section(panel);
    ASSERT_TRUE(section);
    PillSlider* slider = section->brightnessSlider();
    ASSERT_TRUE(slider->isEnabled());
    EXPECT_NEAR(slider->value(), 0.6, 1e-6);

    // A click at a quarter of the slider is a drag that ends where it began.
    const int x = slider->width() / 4;
    // Converts the click position to the slider value it stands for. The raw value is that times
    // 1000, rounded: 0.2 would give "200".
    const double wanted = pillPosition(slider->width(), x);
    QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(x, slider->height() / 2));
    QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(x, slider->height() / 2));
    const std::string raw = std::to_string(std::lround(wanted * 1000));
    // The write goes through the login manager, since the process may not write sysfs itself. The
    // test waits for actual_brightness to hold the raw string.
    EXPECT_TRUE(QTest::qWaitFor([&] { return sysfs.attribute("intel_backlight", "actual_brightness") == raw; }, 10000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return std::fabs(sample(panel)->value - wanted) < 0.001; }, 10000));
    EXPECT_EQ(sample(panel)->method, brightness::kApple);
    // The last call logged by the login manager names the device and the raw value.
    ASSERT_FALSE(logind->calls().empty());
    EXPECT_EQ(logind->calls().back(), "backlight intel_backlight " + raw);
    // Refreshes so the slider shows the newly read sample rather than its drag position.
    view.refreshNow();
    EXPECT_NEAR(slider->value(), wanted, 0.001);
    EXPECT_TRUE(messages.empty()) << messages.front().toStdString();

    // The other outputs are no panel: no backlight route for them.
    for (const OvraDisplay& d : state.displays()) {
        if (d.id != panel && sample(d.id)) {
            EXPECT_NE(sample(d.id)->method, brightness::kApple) << d.name.toStdString();
        }
    }

    // Saves a picture of the panel beside the other artefacts.
    std::filesystem::create_directories(VANTILE_ARTEFACTS);
    view.grab().save(QString::fromStdString(std::string(VANTILE_ARTEFACTS) + "/x11-backlight-slider.png"));
    state.stop();
}

} // namespace
} // namespace vantile

#endif

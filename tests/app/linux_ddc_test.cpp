// DDC/CI on a real X11 desktop, end to end: the application on a dummy X server, whose output
// carries the EDID of a monitor behind a fake connector and /dev/i2c-N, drives that monitor's
// brightness from the panel slider; a bus the user may not open is named once.
#include "platform/display_services.h"

#ifdef VANTILE_HAVE_X11_PLATFORM

#include "app/app_menu_panel.h"
#include "app/ovra_application.h"
#include "menu/pill_slider.h"
#include "menu/quick_panel.h"
#include "menu/quick_screen.h"
#include "platform/fake/shell_fakes.h"
#include "platform/linuxhw/i2c_framebuffers.h"
#include "platform/local_process.h"
#include "platform/x11/x11_platform.h"
#include "state/user_defaults.h"

#include "support/dummy_x_server.h"
#include "support/fake_i2c_devices.h"
#include "support/monitor_world.h"
#include "support/temp_dir.h"
#include "support/x11_edid.h"

#include <QApplication>
#include <QSettings>
#include <QTest>

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <thread>

namespace vantile {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// The DDC/CI bus of the fake monitor. It becomes /dev/i2c-5 under the temporary dev folder.
constexpr unsigned kBus = 5;

class LinuxDdc : public ::testing::Test {
protected:
    // A GTEST_SKIP here skips the test body. app_ then stays null, which TearDown allows for.
    void SetUp() override
    {
        std::string why;
        server_ = test::DummyXServer::start(&why);
        if (!server_)
            GTEST_SKIP() << "needs a dummy X server: " << why;
        ASSERT_TRUE(server_->showOutputs());
        environment_.emplace(*server_);
        // The X output DUMMY2 plays the monitor; its id is the display id used throughout.
        monitor_ = test::outputNamed(server_->display(), "DUMMY2");
        ASSERT_NE(monitor_, 0u);
        // The same EDID goes on the X output and on the sysfs connector, so both describe one
        // monitor.
        const platform::Bytes edid = platform::sim::makeEdid(test::kVendor, test::kModel, test::kSerial, "Studio 27 4K");
        ASSERT_TRUE(test::setOutputEdid(server_->display(), monitor_, edid));
        // A fake sysfs connector card0-DP-1, connected, carrying the EDID and pointing at bus
        // kBus.
        test::addConnector(dir_ / "sys", {"card0-DP-1", "connected", edid, kBus, {}});
        // The fake devices answer DDC/CI on kBus as the test monitor.
        devices_->attach(kBus, test::monitor());
        platform_ = platform::x11::X11Platform::open(server_->display(), &why);
        ASSERT_TRUE(platform_) << why;
        // The framebuffer I2C lookup reads the temporary sys and dev folders and opens buses
        // through devices_.
        platform_->setFramebufferI2C(std::make_unique<platform::linuxhw::LinuxFramebufferI2C>(
            platform::linuxhw::LinuxFramebufferI2C::Roots {dir_ / "sys", dir_ / "dev"}, devices_));
        installed_.emplace(*platform_);
        defaults_ = std::make_unique<UserDefaults>(
            std::make_unique<QSettings>(QString::fromStdString((dir_ / "defaults.ini").string()), QSettings::IniFormat));
    }
    // The application is terminated and freed before Qt events run, so events it leaves behind are
    // handled while the fixture is alive.
    void TearDown() override
    {
        if (app_)
            app_->terminate();
        app_.reset();
        QApplication::processEvents();
    }

    void launch()
    {
        app_ = std::make_unique<OvraApplication>(*defaults_, desktop_);
        app_->launch({});
        // Gives the fake status item a 24 px square at x 1800 on the top edge.
        desktop_.statusItem->rect = platform::Rect {1800, 0, 24, 24};
    }
    // Returns the application's latest brightness sample for the monitor, or nullopt when none
    // exists yet.
    std::optional<BrightnessSample> sample()
    {
        auto it = app_->ovra().samples().find(monitor_);
        if (it == app_->ovra().samples().end())
            return std::nullopt;
        return it->second;
    }
    bool waitForMethod(const QString& method)
    {
        return QTest::qWaitFor([&] { return sample() && sample()->method == method; }, 10000);
    }

    // dir_ must be declared before devices_, whose initializer uses it, since members are built in
    // declaration order.
    test::TempDir dir_;
    std::unique_ptr<test::DummyXServer> server_;
    std::optional<test::ServerEnvironment> environment_;
    DisplayID monitor_ = 0;
    std::shared_ptr<test::FakeI2CDevices> devices_ = std::make_shared<test::FakeI2CDevices>(dir_ / "dev");
    std::unique_ptr<platform::x11::X11Platform> platform_;
    std::optional<platform::ScopedPlatform> installed_;
    platform::ScopedExecutable helper_ {std::string(VANTILE_EXE)};
    std::unique_ptr<UserDefaults> defaults_;
    platform::fake::FakeShellServices desktop_;
    std::unique_ptr<OvraApplication> app_;
};

TEST_F(LinuxDdc, ADragOnThePanelSliderSetsTheMonitorsBrightnessOnce)
{
    launch();
    ASSERT_TRUE(waitForMethod(brightness::kMonitor)) << "the monitor's brightness is read over DDC/CI";
    // The fake monitor starts at half brightness.
    EXPECT_DOUBLE_EQ(sample()->value, 0.5);
    EXPECT_TRUE(app_->ovra().confirmedPhysicalIDs().contains(monitor_))
        << "a monitor read over DDC/CI keeps the person in control when another display is disconnected";

    app_->openMenu();
    QApplication::processEvents();
    auto* content = app_->panel()->findChild<QuickPanel*>();
    ASSERT_NE(content, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return content->section(monitor_) != nullptr; }, 5000));
    PillSlider* slider = content->section(monitor_)->brightnessSlider();
    ASSERT_TRUE(QTest::qWaitFor([&] { return slider->isEnabled(); }, 5000));
    // The slider's track spans its width less 20, inset 10 px on each side. For a width of 220,
    // from = 0.5 × 200 + 10 = 110 and to = 0.25 × 200 + 10 = 60.
    const int y = slider->height() / 2;
    const int from = int(std::lround(0.5 * (slider->width() - 20) + 10));
    const int to = int(std::lround(0.25 * (slider->width() - 20) + 10));
    QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(from, y));
    // A quick drag: every step comes well within the debounce of the one before.
    for (int step = 1; step <= 4; ++step)
        QTest::mouseMove(slider, QPoint(from + (to - from) * step / 4, y));
    QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(to, y));

    // VCP code 0x10 is the MCCS luminance control. The wait ends once the fake monitor holds 25.
    ASSERT_TRUE(QTest::qWaitFor([&] { return devices_->vcpValue(kBus, 0x10) == 25; }, 10000))
        << "the monitor shows " << devices_->vcpValue(kBus, 0x10).value_or(0);
    QTest::qWait(500); // anything still on its way would arrive now
    // The whole drag must reach the monitor as a single set request.
    EXPECT_EQ(devices_->setRequests(kBus, 0x10), 1);
    ASSERT_TRUE(waitForMethod(brightness::kMonitor));
    // A fresh DDC/CI reading confirms the new level within 0.005.
    EXPECT_NEAR(sample()->value, 0.25, 0.005);
    EXPECT_FALSE(app_->ovra().notice()) << app_->ovra().notice()->toStdString();
}

TEST_F(LinuxDdc, ABusTheUserMayNotOpenIsNamedOnceAndTheBrightnessIsUnavailable)
{
    // Opening the bus fails with permission denied.
    devices_->refuseOpen(kBus, EACCES);
    launch();
    ASSERT_TRUE(waitForMethod(brightness::kUnavailable));
    EXPECT_FALSE(app_->ovra().confirmedPhysicalIDs().contains(monitor_));
    // The notice must name this exact device path under the temporary dev folder.
    const std::string device = (dir_ / "dev" / "i2c-5").string();
    ASSERT_TRUE(app_->ovra().notice());
    EXPECT_EQ(app_->ovra().notice()->toStdString(),
              "Vantile may not open " + device
                  + ", the DDC/CI bus of the monitor on DP-1; to allow it, install Vantile's udev rule "
                    "60-vantile-i2c.rules and run \"sudo udevadm trigger\".");

    // Dismissed, it does not come back at the next reading.
    app_->ovra().setNotice(std::nullopt);
    // The open count before reloading lets the wait tell when a new reading has tried the bus
    // again.
    const auto opens = devices_->opened().size();
    app_->ovra().reload();
    ASSERT_TRUE(QTest::qWaitFor([&] { return devices_->opened().size() > opens; }, 10000));
    QTest::qWait(300);
    EXPECT_TRUE(waitForMethod(brightness::kUnavailable));
    // The same refusal on a later reading raises no notice again.
    EXPECT_FALSE(app_->ovra().notice());
}

} // namespace
} // namespace vantile

#endif

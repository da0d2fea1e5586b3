// The Linux DDC/CI adapter on the X11 platform: a connector's bus belongs to the X output that
// shows the same EDID, as a real driver would set it.
#include "platform/display_services.h"

#ifdef VANTILE_HAVE_X11_PLATFORM

#include "ddc/monitor_bus.h"
#include "ddc/monitor_vcp.h"
#include "platform/linuxhw/i2c_framebuffers.h"
#include "platform/x11/x11_platform.h"

#include "support/dummy_x_server.h"
#include "support/fake_i2c_devices.h"
#include "support/monitor_world.h"
#include "support/temp_dir.h"
#include "support/x11_edid.h"

#include <gtest/gtest.h>

namespace vantile::platform::linuxhw {
namespace {

namespace fs = std::filesystem;

// Gives output DUMMY2 the same EDID that the fake connector DP-1 carries, while DUMMY1 keeps none.
// Device 5 answers as a monitor and device 3 has none attached, so only the connector matched by
// EDID leads to a monitor.
TEST(LinuxI2COnX11, TheBusOfTheConnectorWithTheOutputsEdidIsTheOutputs)
{
    std::string why;
    auto server = test::DummyXServer::start(&why);
    // Skips rather than fails where no dummy X server can start; why holds the reason.
    if (!server)
        GTEST_SKIP() << "needs a dummy X server: " << why;
    ASSERT_TRUE(server->showOutputs());
    const Bytes edid = sim::makeEdid(test::kVendor, test::kModel, test::kSerial, "Studio 27 4K");
    const DisplayID studio = test::outputNamed(server->display(), "DUMMY2");
    const DisplayID plain = test::outputNamed(server->display(), "DUMMY1");
    ASSERT_NE(studio, 0u);
    ASSERT_TRUE(test::setOutputEdid(server->display(), studio, edid));

    test::TempDir dir;
    test::addConnector(dir / "sys", {"card0-HDMI-A-1", "connected", sim::makeEdid(0x1234, 0x10, 7), 3, {}});
    test::addConnector(dir / "sys", {"card0-DP-1", "connected", edid, std::nullopt, {5}});
    auto devices = std::make_shared<test::FakeI2CDevices>(dir / "dev");
    devices->attach(3, std::nullopt);
    devices->attach(5, test::monitor());
    auto x11 = x11::X11Platform::open(server->display(), &why);
    ASSERT_TRUE(x11) << why;
    // The lookup reads the fake sys and dev trees under the temporary folder and opens buses
    // through the fake devices.
    x11->setFramebufferI2C(std::make_unique<LinuxFramebufferI2C>(LinuxFramebufferI2C::Roots {dir / "sys", dir / "dev"}, devices));
    // The OV calls below take only a display ID, so they reach x11 through this installed
    // platform.
    ScopedPlatform installed(*x11);

    ASSERT_EQ(x11->displays().serialNumber(studio), test::kSerial);
    OVMonitorBusPtr bus = OVOpenMonitorBus(studio);
    ASSERT_TRUE(bus);
    EXPECT_EQ(bus->replyType, i2ctype::kDDCReply);
    bus.reset();
    double value = 0;
    ASSERT_TRUE(OVReadMonitorVCP(studio, 0x10, [] { return true; }, value));
    EXPECT_DOUBLE_EQ(value, 0.5);
    EXPECT_FALSE(OVOpenMonitorBus(plain)) << "an output without an EDID has no bus";

    // The same monitor shown on a second output: which of them is on the bus?
    ASSERT_TRUE(test::setOutputEdid(server->display(), plain, edid));
    // With the same EDID on two outputs, the connector matches neither one alone, so no bus opens
    // for DUMMY2 either.
    EXPECT_FALSE(OVOpenMonitorBus(studio));
    // Every descriptor opened by the calls above has been closed again.
    EXPECT_EQ(devices->openDescriptors(), 0);
}

} // namespace
} // namespace vantile::platform::linuxhw

#endif

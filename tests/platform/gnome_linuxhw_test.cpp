// The Linux hardware adapters on the GNOME platform, against a headless mutter: a monitor's
// DDC/CI bus is the one whose DRM connector carries its EDID, and the sysfs tree decides whether
// the backlight is there.
#include "platform/display_services.h"

#ifdef VANTILE_HAVE_GNOME_PLATFORM

#include "ddc/monitor_bus.h"
#include "ddc/monitor_vcp.h"
#include "platform/backlight_service.h"
#include "platform/display_information.h"
#include "platform/gnome/gnome_platform.h"
#include "platform/gnome/mutter_state.h"
#include "platform/linuxhw/i2c_framebuffers.h"

#include "support/fake_i2c_devices.h"
#include "support/fake_sysfs.h"
#include "support/monitor_world.h"
#include "support/mutter_session.h"

#include <gtest/gtest.h>

namespace vantile::platform::gnome {
namespace {

TEST(LinuxHardwareOnGnome, TheConnectorsEdidLeadsToTheBusAndTheSysfsTreeDecidesTheBacklight)
{
    std::string why;
    // Starts two virtual monitors, named Meta-0 and Meta-1 by the connectorIdentifier calls below.
    // Without a headless mutter the test is skipped rather than failed.
    auto session = test::MutterSession::start({"1920x1080", "1280x1024"}, &why);
    if (!session)
        GTEST_SKIP() << "needs a headless mutter: " << why;
    const DisplayID meta0 = connectorIdentifier("Meta-0");
    const DisplayID meta1 = connectorIdentifier("Meta-1");

    // A laptop's panel with its backlight, and the first virtual monitor's connector on bus 5.
    test::FakeSysfs sysfs;
    sysfs.addCard(0, "0000:00:02.0");
    sysfs.addConnector(0, "eDP-1");
    // A panel connector on card 0 with a raw backlight tied to it. Its actual_brightness reads
    // 500, which is checked at the end to show that nothing was written.
    sysfs.addBacklight("intel_backlight", "raw", "card0-eDP-1", 1000, 500);
    const Bytes edid = sim::makeEdid(test::kVendor, test::kModel, test::kSerial, "Studio 27 4K");
    // Only Meta-0 gets a DRM connector carrying the EDID, on bus 5. Meta-1 gets none.
    test::addConnector(sysfs.root(), {"card0-Meta-0", "connected", edid, 5, {}});
    auto devices = std::make_shared<test::FakeI2CDevices>(sysfs.root() / "dev");
    // The emulated monitor answers on bus 5, the bus that Meta-0's connector names.
    devices->attach(5, test::monitor());

    // The platform reads the fake sysfs root in place of the system's.
    auto gnome = GnomePlatform::open(session->address(), &why, sysfs.root());
    ASSERT_TRUE(gnome) << why;
    std::optional<InfoDictionary> info = gnome->displayInformation().createInfoDictionary(meta0);
    ASSERT_TRUE(info);
    // The asData guard turns a missing or non-data EDID entry into an empty byte string, so the
    // comparison fails instead of dereferencing nothing.
    EXPECT_EQ(asData((*info)[DisplayInformation::kEDIDKey]) ? *asData((*info)[DisplayInformation::kEDIDKey]) : Bytes {},
              edid);
    EXPECT_EQ(gnome->displays().vendorNumber(meta0), test::kVendor) << "the numbers are the connector's EDID's";
    EXPECT_EQ(gnome->displays().modelNumber(meta0), test::kModel);
    EXPECT_EQ(gnome->displays().serialNumber(meta0), test::kSerial);

    // Before the devices are replaced, the platform's own adapter lists the tree it was given.
    FramebufferI2C& own = gnome->framebufferI2C();
    ServiceRef iterator = ServiceRef::None;
    // listFramebuffers fills an iterator. Each framebuffer it yields is released, and so is the
    // iterator itself.
    ASSERT_EQ(own.listFramebuffers(&iterator), i2cstatus::kSuccess);
    int framebuffers = 0;
    for (ServiceRef f = own.nextFramebuffer(iterator); f != ServiceRef::None; f = own.nextFramebuffer(iterator)) {
        ++framebuffers;
        own.release(f);
    }
    own.release(iterator);
    EXPECT_EQ(framebuffers, 2) << "eDP-1 and Meta-0";

    // The replacement adapter reads the same tree and opens devices through the FakeI2CDevices,
    // which lets the test count open descriptors.
    gnome->setFramebufferI2C(std::make_unique<linuxhw::LinuxFramebufferI2C>(
        linuxhw::LinuxFramebufferI2C::Roots {sysfs.root(), sysfs.root() / "dev"}, devices));
    {
        // ScopedPlatform makes this platform the one the OV calls use, only until the end of the
        // block.
        ScopedPlatform installed(*gnome);
        OVMonitorBusPtr bus = OVOpenMonitorBus(meta0);
        ASSERT_TRUE(bus);
        EXPECT_EQ(bus->replyType, i2ctype::kDDCReply);
        // The bus is dropped before the VCP read, which finds Meta-0's bus on its own.
        bus.reset();
        double value = 0;
        ASSERT_TRUE(OVReadMonitorVCP(meta0, 0x10, [] { return true; }, value));
        EXPECT_DOUBLE_EQ(value, 0.5);
        EXPECT_FALSE(OVOpenMonitorBus(meta1)) << "no connector carries its EDID";
        // By now every descriptor opened for the bus and for the read has been closed.
        EXPECT_EQ(devices->openDescriptors(), 0);
    }

    // The panel's backlight exists, so its private names do; no virtual monitor is built in.
    PrivateNames& names = gnome->privateNames();
    EXPECT_TRUE(names.openLibrary(BacklightService::kLibrary));
    EXPECT_TRUE(names.lookup(BacklightService::kGetName));
    EXPECT_TRUE(names.lookup(BacklightService::kSetName));
    float level = -1;
    // Meta-0 is not the panel, so reading and setting its brightness both fail.
    EXPECT_NE(gnome->backlight().brightness(meta0, &level), kSuccess);
    EXPECT_NE(gnome->backlight().setBrightness(meta0, 0.5f), kSuccess);
    // The panel's attribute still reads 500, so the failed set changed nothing.
    EXPECT_EQ(sysfs.attribute("intel_backlight", "actual_brightness"), "500");

    // An empty tree has no backlight, so the platform opened on it offers none of the backlight's
    // names.
    test::FakeSysfs bare;
    auto without = GnomePlatform::open(session->address(), &why, bare.root());
    ASSERT_TRUE(without) << why;
    EXPECT_FALSE(without->privateNames().openLibrary(BacklightService::kLibrary));
    EXPECT_FALSE(without->privateNames().lookup(BacklightService::kGetName));
    EXPECT_FALSE(without->privateNames().lookup(BacklightService::kSetName));
    EXPECT_TRUE(without->privateNames().lookup(DisplayInformation::kFunctionName)) << "the others stay";
    const std::optional<MutterState> state = without->bus().state();
    ASSERT_TRUE(state && state->online(meta0));
    // Without a connector, the serial falls back to the one that mutter's state holds for Meta-0.
    EXPECT_EQ(without->displays().serialNumber(meta0), state->serialNumber(*state->online(meta0)))
        << "without a connector, GNOME's own serial";
}

} // namespace
} // namespace vantile::platform::gnome

#endif

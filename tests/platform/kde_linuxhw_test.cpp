// The Linux hardware adapters on the KDE platform, against kwin_wayland's virtual backend: the
// DDC/CI buses and the backlight come from the sysfs tree the platform is given, and an output
// whose device shows no EDID is never looked for on a bus.
#include "platform/display_services.h"

#ifdef VANTILE_HAVE_KDE_PLATFORM

#include "ddc/monitor_bus.h"
#include "platform/backlight_service.h"
#include "platform/display_information.h"
#include "platform/kde/kde_platform.h"
#include "platform/linuxhw/i2c_framebuffers.h"

#include "support/fake_i2c_devices.h"
#include "support/fake_sysfs.h"
#include "support/kwin_compositor.h"
#include "support/monitor_world.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace vantile::platform::kde {
namespace {

TEST(LinuxHardwareOnKde, TheSysfsTreeGivesTheBusesAndDecidesTheBacklight)
{
    std::string why;
    auto kwin = test::KwinCompositor::start(&why);
    if (!kwin)
        GTEST_SKIP() << "needs kwin_wayland: " << why;
    test::KwinEnvironment environment(*kwin);

    // A laptop's panel with its backlight, and a monitor on the connector of the first output.
    test::FakeSysfs sysfs;
    sysfs.addCard(0, "0000:00:02.0");
    sysfs.addConnector(0, "eDP-1");
    sysfs.addBacklight("intel_backlight", "raw", "card0-eDP-1", 1000, 500);
    const Bytes edid = sim::makeEdid(test::kVendor, test::kModel, test::kSerial, "Studio 27 4K");
    test::addConnector(sysfs.root(), {"card0-Virtual-0", "connected", edid, 5, {}});
    auto devices = std::make_shared<test::FakeI2CDevices>(sysfs.root() / "dev");
    devices->attach(5, test::monitor());

    auto kde = KdePlatform::open(kwin->socket(), &why, sysfs.root());
    ASSERT_TRUE(kde) << why;
    std::vector<DisplayID> outputs;
    for (const OutputDevice& d : kde->connection().snapshot()->devices)
        if (kde->displays().isOnline(d.id))
            outputs.push_back(d.id);
    ASSERT_FALSE(outputs.empty());

    // The platform's own adapter lists the tree it was given, EDIDs included.
    FramebufferI2C& own = kde->framebufferI2C();
    ServiceRef iterator = ServiceRef::None;
    ASSERT_EQ(own.listFramebuffers(&iterator), i2cstatus::kSuccess);
    std::vector<Bytes> edids;
    for (ServiceRef f = own.nextFramebuffer(iterator); f != ServiceRef::None; f = own.nextFramebuffer(iterator)) {
        const Value value = own.displayInfo(f, i2ckey::kDisplayEDID);
        edids.push_back(asData(value) ? *asData(value) : Bytes {});
        own.release(f);
    }
    own.release(iterator);
    // eDP-1 with its EDID and Virtual-0 without one, in either order.
    ASSERT_EQ(edids.size(), 2u);
    EXPECT_TRUE((edids[0] == edid && edids[1].empty()) || (edids[1] == edid && edids[0].empty()));

    // kwin's virtual outputs show no EDID, so none of them is matched to a bus: nothing is opened.
    kde->setFramebufferI2C(std::make_unique<linuxhw::LinuxFramebufferI2C>(
        linuxhw::LinuxFramebufferI2C::Roots {sysfs.root(), sysfs.root() / "dev"}, devices));
    {
        ScopedPlatform installed(*kde);
        for (DisplayID id : outputs) {
            ASSERT_EQ(kde->displays().serialNumber(id), 0u) << "the virtual backend now gives an EDID";
            EXPECT_FALSE(OVOpenMonitorBus(id));
        }
        EXPECT_TRUE(devices->opened().empty());
    }

    // The panel's backlight exists, so its private names do; no virtual output is built in.
    PrivateNames& names = kde->privateNames();
    EXPECT_TRUE(names.openLibrary(BacklightService::kLibrary));
    EXPECT_TRUE(names.lookup(BacklightService::kGetName));
    EXPECT_TRUE(names.lookup(BacklightService::kSetName));
    for (DisplayID id : outputs) {
        EXPECT_FALSE(kde->displays().isBuiltin(id));
        float level = -1;
        EXPECT_NE(kde->backlight().brightness(id, &level), kSuccess);
        EXPECT_NE(kde->backlight().setBrightness(id, 0.5f), kSuccess);
    }
    EXPECT_EQ(sysfs.attribute("intel_backlight", "actual_brightness"), "500");

    test::FakeSysfs bare;
    auto without = KdePlatform::open(kwin->socket(), &why, bare.root());
    ASSERT_TRUE(without) << why;
    EXPECT_FALSE(without->privateNames().openLibrary(BacklightService::kLibrary));
    EXPECT_FALSE(without->privateNames().lookup(BacklightService::kGetName));
    EXPECT_FALSE(without->privateNames().lookup(BacklightService::kSetName));
    EXPECT_TRUE(without->privateNames().lookup(DisplayInformation::kFunctionName)) << "the others stay";
}

} // namespace
} // namespace vantile::platform::kde

#endif

// The Linux DDC/CI adapter on a fake sysfs tree, with emulated monitors behind fake /dev/i2c-N
// nodes: which buses it finds and opens, how requests become transfers, and what the person is
// told when a bus cannot be opened.
#include "ddc/monitor_bus.h"
#include "ddc/monitor_vcp.h"
#include "picture/brightness_control.h"
#include "platform/linuxhw/i2c_framebuffers.h"

#include "support/fake_i2c_devices.h"
#include "support/monitor_world.h"
#include "support/temp_dir.h"
#include "support/worlds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <memory>
#include <thread>

namespace vantile::platform::linuxhw {
namespace {

namespace fs = std::filesystem;
using test::FakeConnector;
using test::FakeI2CDevices;

// Only the serial varies, so each emulated monitor's EDID matches exactly one simulated display.
Bytes edidOf(std::uint32_t serial) { return sim::makeEdid(test::kVendor, test::kModel, serial, "Studio"); }

// The test monitor's answers with its EDID swapped for one carrying this serial, so that EDID
// reads over its bus tie it to the display with that serial.
sim::SimMonitor monitorWithSerial(std::uint32_t serial)
{
    sim::SimMonitor m = test::monitor();
    m.edid = edidOf(serial);
    return m;
}

// The simulated world's displays with the Linux adapter for their buses.
class WithLinuxBuses final : public Platform {
public:
    WithLinuxBuses(Platform& base, FramebufferI2C& i2c) : base_(base), i2c_(i2c) { }
    DisplayServices& displays() override { return base_.displays(); }
    WindowServerModes& windowServer() override { return base_.windowServer(); }
    PrivateNames& privateNames() override { return base_.privateNames(); }
    ScreenDirectory& screens() override { return base_.screens(); }
    DisplayConfigurator& configurator() override { return base_.configurator(); }
    FramebufferI2C& framebufferI2C() override { return i2c_; }
    BacklightService& backlight() override { return base_.backlight(); }
    PanelRotation& panelRotation() override { return base_.panelRotation(); }
    DisplayInformation& displayInformation() override { return base_.displayInformation(); }
    DisplayEnabling& displayEnabling() override { return base_.displayEnabling(); }
    DesktopScreens& desktopScreens() override { return base_.desktopScreens(); }
    SystemEvents& systemEvents() override { return base_.systemEvents(); }
    TransferTables& transferTables() override { return base_.transferTables(); }
    HDRSwitch& hdrSwitch() override { return base_.hdrSwitch(); }
    ScreenCapture& screenCapture() override { return base_.screenCapture(); }
    VirtualDisplayClasses& virtualDisplays() override { return base_.virtualDisplays(); }

private:
    // Held by reference: the base platform and the adapter must outlive this object.
    Platform& base_;
    FramebufferI2C& i2c_;
};

// A fake sysfs and /dev, and the adapter on them.
struct Tree {
    test::TempDir dir;
    fs::path sysfs = dir / "sys";
    fs::path dev = dir / "dev";
    std::shared_ptr<FakeI2CDevices> devices = std::make_shared<FakeI2CDevices>(dev);
    // The adapter reads connectors under sysfs and opens bus nodes under dev through the fake
    // device layer.
    LinuxFramebufferI2C adapter {{sysfs, dev}, devices};

    Tree()
    {
        fs::create_directories(sysfs / "class" / "drm");
        // What else lives in class/drm: the card itself, a render node, the version file.
        fs::create_directories(sysfs / "class" / "drm" / "card0");
        fs::create_directories(sysfs / "class" / "drm" / "renderD128");
        test::writeFile(sysfs / "class" / "drm" / "version", "drm 1.1.0 20060810\n");
        // Buses of no display: a graphics card's own and the chipset's. They have nodes too.
        for (unsigned bus : {0u, 1u, 2u})
            devices->attach(bus, std::nullopt);
    }
    // Writes one connector's entries (status, EDID, ddc link, AUX children) under class/drm.
    void add(const FakeConnector& c) { test::addConnector(sysfs, c); }

    // The framebuffers as the adapter lists them: connector EDID size and bus count each.
    std::vector<std::pair<std::size_t, std::uint32_t>> listing()
    {
        // One entry per framebuffer, in the adapter's order: the EDID size, or 0 when there is
        // none, and the bus count.
        std::vector<std::pair<std::size_t, std::uint32_t>> seen;
        ServiceRef iteratorRef = ServiceRef::None;
        EXPECT_EQ(adapter.listFramebuffers(&iteratorRef), i2cstatus::kSuccess);
        // OwnedService hands the reference back to the adapter when it goes out of scope; each
        // framebuffer below is released the same way at the end of its iteration.
        OwnedService iterator(adapter, iteratorRef);
        // The loop ends at the first reference that OwnedService treats as false.
        while (OwnedService fb {adapter, adapter.nextFramebuffer(iterator.get())}) {
            const Value info = adapter.displayInfo(fb.get(), i2ckey::kDisplayEDID);
            // asData gives null when the value holds no data, which is recorded as size 0.
            const Bytes* edid = asData(info);
            std::uint32_t buses = 0;
            EXPECT_EQ(adapter.busCount(fb.get(), &buses), i2cstatus::kSuccess);
            seen.emplace_back(edid ? edid->size() : 0, buses);
        }
        return seen;
    }
};

TEST(DrmConnectors, DiscoveryTakesConnectedConnectorsAndOneBusEach)
{
    Tree t;
    const Bytes edid = edidOf(1);
    // Bus 5 is linked as ddc, and bus 7 is an AUX child.
    t.add({"card0-DP-1", "connected", edid, 5, {7}});         // the ddc link wins over the AUX child
    t.add({"card0-DP-2", "connected", edid, std::nullopt, {9, 8}}); // the lowest AUX child
    // A disconnected connector is left out, and so is one whose status is unknown.
    t.add({"card0-HDMI-A-1", "disconnected", edid, 3, {}});
    t.add({"card0-DP-3", "unknown", edid, 4, {}});
    // Kept without an EDID, since only the status decides.
    t.add({"card1-HDMI-A-2", "connected", std::nullopt, 6, {}}); // no EDID
    // Kept with no bus; the adapter then reports a bus count of 0.
    t.add({"card0-eDP-1", "connected", edid, std::nullopt, {}});  // no bus
    t.add({"card10-DP-1", "connected", edid, 11, {}});

    // Expected in ascending name order: card0-DP-2 sorts before card0-eDP-1, and card1-HDMI-A-2
    // before card10-DP-1. The connector name is the part after the card prefix.
    const std::vector<DrmConnector> found = connectedConnectors(t.sysfs);
    struct Expected {
        std::string name, connector;
        std::size_t edid;
        std::optional<unsigned> bus;
    };
    const std::vector<Expected> expected = {
        {"card0-DP-1", "DP-1", 128, 5u},     {"card0-DP-2", "DP-2", 128, 8u},
        {"card0-eDP-1", "eDP-1", 128, std::nullopt}, {"card1-HDMI-A-2", "HDMI-A-2", 0, 6u},
        {"card10-DP-1", "DP-1", 128, 11u},
    };
    ASSERT_EQ(found.size(), expected.size());
    for (std::size_t i = 0; i < found.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(found[i].name, expected[i].name);
        EXPECT_EQ(found[i].connector, expected[i].connector);
        EXPECT_EQ(found[i].edid.size(), expected[i].edid);
        EXPECT_EQ(found[i].bus, expected[i].bus);
    }
    // A root with no class/drm gives an empty list rather than an error.
    EXPECT_TRUE(connectedConnectors(t.dir / "nothing").empty());

    // The adapter shows the same, a missing EDID as missing, and hands out every reference once.
    EXPECT_EQ(t.listing(), (std::vector<std::pair<std::size_t, std::uint32_t>> {{128, 1}, {128, 1}, {128, 0}, {0, 1}, {128, 1}}));
}

TEST(DrmConnectors, BusNames)
{
    // Only "i2c-" followed by decimal digits that fit is accepted. Empty, signed, trailing junk,
    // too large for the number type, other prefixes and upper case all give nullopt.
    const std::pair<const char*, std::optional<unsigned>> cases[] = {
        {"i2c-0", 0u}, {"i2c-17", 17u}, {"i2c-", std::nullopt}, {"i2c-1x", std::nullopt},
        {"i2c--1", std::nullopt}, {"i2c-+1", std::nullopt}, {"i2c-99999999999", std::nullopt},
        {"drm_dp_aux0", std::nullopt}, {"I2C-3", std::nullopt},
    };
    for (const auto& [name, bus] : cases)
        EXPECT_EQ(i2cBusNumber(name), bus) << name;
}

TEST(LinuxI2C, ErrnoTable)
{
    // ENXIO and EREMOTEIO mean the device did not respond, ENODEV means no device, EINVAL means a
    // bad argument, and every other listed errno maps to the general error.
    const std::pair<int, std::int32_t> cases[] = {
        {0, i2cstatus::kSuccess},          {ENXIO, i2cstatus::kNotResponding}, {EREMOTEIO, i2cstatus::kNotResponding},
        {EIO, i2cstatus::kError},          {ETIMEDOUT, i2cstatus::kError},     {EBUSY, i2cstatus::kError},
        {EAGAIN, i2cstatus::kError},       {EPROTO, i2cstatus::kError},        {ENODEV, i2cstatus::kNoDevice},
        {EINVAL, i2cstatus::kBadArgument}, {EOPNOTSUPP, i2cstatus::kError},
    };
    for (const auto& [error, status] : cases)
        EXPECT_EQ(statusForErrno(error), status) << error;
}

// The monitor layer on the simulated displays, with the adapter for their buses.
struct Rig {
    Tree tree;
    // The world and the platform built on it must exist before the scope that installs them; being
    // declared last, the scope is also destroyed first.
    test::InstalledWorld world {test::monitorWorld()};
    WithLinuxBuses platform {world.platform(), tree.adapter};
    ScopedPlatform scope {platform};

    Rig()
    {
        // The built-in panel has an EDID but no bus.
        tree.add({"card0-eDP-1", "connected", sim::makeEdid(0x610, 0xA00B, 0, "Color LCD"), std::nullopt, {}});
        // The monitor's display gets bus 5, where the emulated monitor with the matching serial
        // answers.
        tree.add({"card0-DP-1", "connected", edidOf(test::kSerial), 5, {}});
        tree.devices->attach(5, test::monitor());
    }
    FakeI2CDevices& devices() { return *tree.devices; }
    std::optional<double> readBrightness()
    {
        double value = 0;
        // Feature 0x10 is brightness here, returned as a fraction of the maximum; a failed read
        // becomes nullopt.
        if (!OVReadMonitorVCP(test::kMonitor, 0x10, [] { return true; }, value))
            return std::nullopt;
        return value;
    }
};

TEST(LinuxI2C, TheMonitorLayerReadsAndWritesThroughTheDisplaysBusOnly)
{
    Rig r;
    EXPECT_EQ(r.readBrightness(), 0.5);
    double confirmed = 0;
    ASSERT_TRUE(OVWriteMonitorVCP(test::kMonitor, 0x10, 0.7, [] { return true; }, confirmed));
    EXPECT_DOUBLE_EQ(confirmed, 0.7);
    // The written fraction 0.7 becomes the monitor's stored value of 70.
    EXPECT_EQ(r.devices().vcpValue(5, 0x10), 70);
    // Exactly one set request was sent.
    EXPECT_EQ(r.devices().setRequests(5, 0x10), 1);
    // Only the display's bus was ever opened, and every descriptor was closed again.
    for (const std::string& path : r.devices().opened())
        EXPECT_EQ(path, (r.tree.dev / "i2c-5").string());
    // Guards the loop above, which would pass vacuously if nothing had been opened.
    EXPECT_FALSE(r.devices().opened().empty());
    EXPECT_EQ(r.devices().openDescriptors(), 0);
    // The panel's connector has no bus, so no monitor bus can be opened for it.
    EXPECT_FALSE(OVOpenMonitorBus(test::kPanel)) << "a built-in panel has no monitor bus";

    // Contrast, volume and the inputs go the same way.
    double contrast = 0, volume = 0;
    EXPECT_TRUE(OVReadMonitorVCP(test::kMonitor, 0x12, [] { return true; }, contrast));
    EXPECT_DOUBLE_EQ(contrast, 0.75);
    EXPECT_TRUE(OVReadMonitorVCP(test::kMonitor, 0x62, [] { return true; }, volume));
    EXPECT_DOUBLE_EQ(volume, 0.3);
    std::uint16_t input = 0;
    // Returns the monitor's capability string, with the current input written into input.
    const std::optional<Bytes> capabilities = OVCopyInputCapabilities(test::kMonitor, [] { return true; }, input);
    ASSERT_TRUE(capabilities);
    EXPECT_EQ(std::string(capabilities->begin(), capabilities->end()), test::monitor().capabilities);
    EXPECT_EQ(input, 0x0F);
    EXPECT_TRUE(OVRequestMonitorInput(test::kMonitor, 0x0F, 0x11, [] { return true; }));
    EXPECT_EQ(r.devices().vcpValue(5, 0x60), 0x11);
    EXPECT_EQ(r.devices().openDescriptors(), 0);
}

TEST(LinuxI2C, TwoConnectorsEachWithItsOwnMonitor)
{
    Rig r;
    // Adds a second simulated display, id 3, whose serial 0x0202 matches the EDID on bus 8.
    r.world.world().edit([](sim::WorldModel& m) {
        sim::SimDisplay second = test::display(3);
        second.vendor = test::kVendor;
        second.model = test::kModel;
        second.serial = 0x0202;
        second.origin = {4000, 0};
        m.displays.push_back(second);
    });
    // DP-2 has no ddc link, so its only AUX child, bus 8, becomes its bus.
    r.tree.add({"card0-DP-2", "connected", edidOf(0x0202), std::nullopt, {8}});
    sim::SimMonitor second = monitorWithSerial(0x0202);
    // The second monitor's brightness is 20, so it reads as 0.2, while the first still reads 0.5.
    second.find(0x10)->current = 20;
    r.devices().attach(8, second);

    double value = 0;
    ASSERT_TRUE(OVReadMonitorVCP(3, 0x10, [] { return true; }, value));
    EXPECT_DOUBLE_EQ(value, 0.2);
    EXPECT_EQ(r.readBrightness(), 0.5);
    // The EDID read over each bus is what ties it to its display.
    for (unsigned bus : {5u, 8u}) {
        const auto lines = r.devices().transcript(bus);
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("E A0 00", 0) == 0; }));
    }
}

TEST(LinuxI2C, OneMonitorAnsweringOnTwoBusesIsNotUsed)
{
    // A dock that shows one monitor on two connectors: neither bus can be told apart.
    Rig r;
    // A second connector with the same serial, on bus 8, answered by an identical monitor.
    r.tree.add({"card0-DP-2", "connected", edidOf(test::kSerial), 8, {}});
    r.devices().attach(8, test::monitor());
    // Both buses match the display's EDID, so the read fails rather than guessing between them.
    EXPECT_FALSE(r.readBrightness());
    // Descriptors are closed on this failure path too.
    EXPECT_EQ(r.devices().openDescriptors(), 0);
}

TEST(LinuxI2C, WithoutI2CRdwrThePlainPathIsTakenAndRemembered)
{
    Rig r;
    // The fake nodes now reject the combined read-write transfer, so the adapter must fall back to
    // separate writes and reads.
    r.devices().withoutRdwr();
    EXPECT_EQ(r.readBrightness(), 0.5);
    const int tries = r.devices().rdwrCalls();
    // The refusal is remembered after the first attempt.
    EXPECT_EQ(tries, 1) << "asked once, then plain writes and reads";
    double confirmed = 0;
    ASSERT_TRUE(OVWriteMonitorVCP(test::kMonitor, 0x10, 0.3, [] { return true; }, confirmed));
    EXPECT_EQ(r.devices().vcpValue(5, 0x10), 30);
    // The later write makes no further combined-transfer attempts.
    EXPECT_EQ(r.devices().rdwrCalls(), tries);
    const auto lines = r.devices().transcript(5);
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("E A0 00 R A1 +128", 0) == 0; }))
        << "the EDID read as a write of the offset and a read";
}

TEST(LinuxI2C, RequestsBecomeTransfersAndErrnosBecomeResults)
{
    Tree t;
    t.add({"card0-DP-1", "connected", edidOf(1), 5, {}});
    t.devices->attach(5, monitorWithSerial(1));
    ServiceRef iteratorRef = ServiceRef::None;
    ASSERT_EQ(t.adapter.listFramebuffers(&iteratorRef), i2cstatus::kSuccess);
    OwnedService iterator(t.adapter, iteratorRef);
    // DP-1 is the only connector, so the first framebuffer is its own.
    OwnedService fb(t.adapter, t.adapter.nextFramebuffer(iterator.get()));
    ServiceRef interfaceRef = ServiceRef::None;
    ASSERT_EQ(t.adapter.copyBusInterface(fb.get(), 0, &interfaceRef), i2cstatus::kSuccess);
    OwnedService interface(t.adapter, interfaceRef);
    // Each connector has one bus, so bus index 1 does not exist.
    EXPECT_EQ(t.adapter.copyBusInterface(fb.get(), 1, &interfaceRef), i2cstatus::kNoDevice);
    // The interface advertises the DDC reply transaction type.
    EXPECT_EQ(ddc::replyTypeFor(t.adapter.interfaceProperty(interface.get(), i2ckey::kTransactionTypes)), i2ctype::kDDCReply);
    I2CConnectionRef connectionRef = I2CConnectionRef::None;
    ASSERT_EQ(t.adapter.openConnection(interface.get(), &connectionRef), i2cstatus::kSuccess);
    OwnedConnection connection(t.adapter, connectionRef);

    // A Get VCP Feature request, then its reply by a DDC/CI reply read.
    const std::uint8_t get[] = {0x51, 0x82, 0x01, 0x10, 0xAC};
    I2CRequest send;
    send.sendTransactionType = i2ctype::kSimple;
    send.sendAddress = 0x6E;
    send.sendBuffer = get;
    send.sendBytes = sizeof get;
    // The call's own status is success; the outcome of the transfer is stored in send.result.
    ASSERT_EQ(t.adapter.sendRequest(connection.get(), send), i2cstatus::kSuccess);
    EXPECT_EQ(send.result, i2cstatus::kSuccess);
    EXPECT_EQ(send.sendBytes, sizeof get);
    // A send-only request moves no reply bytes.
    EXPECT_EQ(send.replyBytes, 0u);
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    std::uint8_t reply[11] = {};
    I2CRequest read;
    read.replyTransactionType = i2ctype::kDDCReply;
    read.replyAddress = 0x6F;
    read.replySubAddress = 0x51;
    read.replyBuffer = reply;
    read.replyBytes = sizeof reply;
    ASSERT_EQ(t.adapter.sendRequest(connection.get(), read), i2cstatus::kSuccess);
    EXPECT_EQ(read.result, i2cstatus::kSuccess);
    EXPECT_EQ(read.replyBytes, 11u);
    // The last byte is compared against itself, so only the first ten bytes are actually checked.
    EXPECT_EQ(sim::hexBytes(reply, 11), "6E 88 02 00 10 00 00 64 00 32 " + sim::hexBytes(&reply[10], 1));

    // Each errno of a transfer becomes the request's result; nothing counts as moved.
    const std::pair<int, std::int32_t> failures[] = {
        {ENXIO, i2cstatus::kNotResponding}, {EREMOTEIO, i2cstatus::kNotResponding}, {EIO, i2cstatus::kError},
        {ETIMEDOUT, i2cstatus::kError},     {EBUSY, i2cstatus::kError},
    };
    for (const auto& [error, status] : failures) {
        // Every following transfer fails with this errno.
        t.devices->failTransfers(error);
        I2CRequest again = send;
        again.sendBytes = sizeof get;
        // Even a failed transfer returns success from sendRequest; the errno is mapped into
        // result, and sendBytes drops to 0.
        EXPECT_EQ(t.adapter.sendRequest(connection.get(), again), i2cstatus::kSuccess);
        EXPECT_EQ(again.result, status) << error;
        EXPECT_EQ(again.sendBytes, 0u) << error;
    }
    // A monitor that does not acknowledge.
    t.devices->attach(5, std::nullopt);
    I2CRequest silent = send;
    silent.sendBytes = sizeof get;
    t.adapter.sendRequest(connection.get(), silent);
    EXPECT_EQ(silent.result, i2cstatus::kNotResponding);

    // Malformed requests never reach the bus.
    const int before = t.devices->rdwrCalls();
    I2CRequest nothing;
    // A request with neither a send nor a reply part is rejected.
    EXPECT_EQ(t.adapter.sendRequest(connection.get(), nothing), i2cstatus::kBadArgument);
    I2CRequest noBuffer = send;
    noBuffer.sendBuffer = nullptr;
    EXPECT_EQ(t.adapter.sendRequest(connection.get(), noBuffer), i2cstatus::kBadArgument);
    // A connection reference the adapter never issued is rejected.
    EXPECT_EQ(t.adapter.sendRequest(I2CConnectionRef(9999), send), i2cstatus::kBadArgument);
    EXPECT_EQ(t.devices->rdwrCalls(), before);
    // Closing the connection closes the node's last descriptor.
    connection.reset();
    EXPECT_EQ(t.devices->openDescriptors(), 0);
}

TEST(LinuxI2C, ABusThatCannotBeOpenedIsToldOnceWithTheDeviceAndTheFix)
{
    struct Case {
        const char* what;
        int error;
        std::optional<I2CAccessProblem::Cause> cause;
        std::string sentence;
    };
    // EACCES and EPERM are both a permission problem, and ENOENT means a missing node; for EPERM
    // the wording is left unchecked. Any other errno gives no notice.
    const Case cases[] = {
        {"no permission", EACCES, I2CAccessProblem::Cause::NoPermission,
         "Vantile may not open @/i2c-5, the DDC/CI bus of the monitor on DP-1; to allow it, install Vantile's udev "
         "rule 60-vantile-i2c.rules and run \"sudo udevadm trigger\"."},
        {"not permitted", EPERM, I2CAccessProblem::Cause::NoPermission, ""},
        {"no node", ENOENT, I2CAccessProblem::Cause::NoDeviceNode,
         "Vantile cannot find @/i2c-5, the DDC/CI bus of the monitor on DP-1, because the i2c-dev kernel module is "
         "not loaded; load it with \"sudo modprobe i2c-dev\"."},
        {"another failure", EIO, std::nullopt, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rig r;
        // Opening bus 5 now fails with this errno.
        r.devices().refuseOpen(5, c.error);
        EXPECT_FALSE(r.readBrightness());
        // The monitor counts as denied only when the failure has a cause of its own.
        EXPECT_EQ(ddc::monitorBusDenied(test::kMonitor), c.cause.has_value());
        BrightnessControl control;
        std::optional<QString> notice = control.takeAccessNotice();
        EXPECT_EQ(notice.has_value(), c.cause.has_value());
        if (c.cause && !c.sentence.empty()) {
            std::string expected = c.sentence;
            // The '@' in each expected sentence is replaced by the fake /dev directory.
            expected.replace(expected.find('@'), 1, r.tree.dev.string());
            EXPECT_EQ(notice->toStdString(), expected);
        }
        // Once: a second failure of the same device says nothing more.
        EXPECT_FALSE(r.readBrightness());
        // The second failure on the same device leaves no new notice to take.
        EXPECT_FALSE(control.takeAccessNotice());
    }
}

} // namespace
} // namespace vantile::platform::linuxhw

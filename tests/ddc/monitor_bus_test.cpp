/*
 * Exercises opening, matching and using a monitor's DDC bus in the simulated world. A bus opens
 * only for an online external display with a usable, unique identity, and only when exactly one
 * bus answers with an EDID that agrees with the framebuffer's. Each case varies one thing.
 * Refusals must touch no bus, and every connection must be closed. setIdentity, twin, silentBus
 * and answeringBus build the worlds, and each case ends by closing the bus and checking that the
 * rig is tidy.
 */
#include "ddc/monitor_bus.h"

#include "ddc_rig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vantile {
namespace {

namespace sim = platform::sim;

using test::kMonitor;
using test::kModel;
using test::kSerial;
using test::kVendor;
using test::Rig;
namespace i2cstatus = platform::i2cstatus;

// Gives display 2 and its monitor's EDID another identity.
void setIdentity(sim::WorldModel& m, std::uint32_t vendor, std::uint32_t model, std::uint32_t serial)
{
    // Changes both the display record and the EDID on its bus, so identity checks see a consistent
    // new monitor rather than a mismatch.
    sim::SimDisplay* d = m.find(kMonitor);
    d->vendor = vendor;
    d->model = model;
    d->serial = serial;
    m.framebuffers[1].buses[0].monitor->edid = sim::makeEdid(std::uint16_t(vendor), std::uint16_t(model), serial);
}

// A second display with kMonitor's identity, used to make that identity no longer unique.
sim::SimDisplay twin(platform::DisplayID id)
{
    sim::SimDisplay d = test::display(id);
    d.vendor = kVendor;
    d.model = kModel;
    d.serial = kSerial;
    return d;
}

TEST(MonitorBus, IdentityRules)
{
    struct Case {
        const char* name;
        platform::DisplayID open;
        std::function<void(sim::WorldModel&)> change;
        bool opens;
    } cases[] = {
        {"usable identity", kMonitor, [](sim::WorldModel&) { }, true},
        {"built in", kMonitor, [](sim::WorldModel& m) { m.find(kMonitor)->builtIn = true; }, false},
        {"vendor 0", kMonitor, [](sim::WorldModel& m) { setIdentity(m, 0, kModel, kSerial); }, false},
        {"model 0", kMonitor, [](sim::WorldModel& m) { setIdentity(m, kVendor, 0, kSerial); }, false},
        {"serial 0", kMonitor, [](sim::WorldModel& m) { setIdentity(m, kVendor, kModel, 0); }, false},
        {"serial all ones", kMonitor, [](sim::WorldModel& m) { setIdentity(m, kVendor, kModel, 0xFFFFFFFF); }, false},
        {"serial 1", kMonitor, [](sim::WorldModel& m) { setIdentity(m, kVendor, kModel, 1); }, true},
        {"offline", kMonitor, [](sim::WorldModel& m) { m.find(kMonitor)->online = false; }, false},
        {"no such display", 77, [](sim::WorldModel&) { }, false},
        {"identical twin online", kMonitor, [](sim::WorldModel& m) { m.displays.push_back(twin(3)); }, false},
        {"the twin itself", 3, [](sim::WorldModel& m) { m.displays.push_back(twin(3)); }, false},
        {"identical twin offline", kMonitor,
         [](sim::WorldModel& m) {
             m.displays.push_back(twin(3));
             m.displays.back().online = false;
         },
         true},
    };
    // Vendor, model or serial of 0 and a serial of all ones are refused while serial 1 opens; a
    // twin blocks the open only while online.
    for (const Case& c : cases) {
        Rig rig;
        rig.edit(c.change);
        OVMonitorBusPtr bus = OVOpenMonitorBus(c.open);
        EXPECT_EQ(bool(bus), c.opens) << c.name;
        if (!c.opens) {
            EXPECT_TRUE(rig.traffic().empty()) << c.name << ": refused before touching a bus";
        }
        // Called even when the open was refused, so closing an empty pointer must leave the rig
        // tidy.
        OVCloseMonitorBus(std::move(bus));
        EXPECT_TRUE(rig.tidy()) << c.name;
    }
}

TEST(MonitorBus, OnlineCountIsReadTwice)
{
    Rig rig;
    rig.world().recordCalls(true);
    // The recorded calls show a count query, a fetch of the 2 displays, then a second count, in
    // that order.
    ASSERT_TRUE(ddc::isUniqueOnline(kMonitor, kVendor, kModel, kSerial));
    std::vector<std::string> counts;
    for (const std::string& call : rig.world().calls())
        if (call.starts_with("onlineDisplays"))
            counts.push_back(call);
    EXPECT_EQ(counts, (std::vector<std::string> {"onlineDisplays(0)", "onlineDisplays(2)", "onlineDisplays(0)"}));

    // A display that arrives between the list and the second count makes the check fail.
    rig.world().beforeCall("onlineDisplays", 3, [](sim::WorldModel& m) { m.displays.push_back(test::display(9)); });
    // The third call is the second count, so the new display is seen only by it.
    EXPECT_FALSE(ddc::isUniqueOnline(kMonitor, kVendor, kModel, kSerial));
    // So does a failing count.
    rig.world().clearFaults();
    // Failing only the first call, the initial count, is enough to refuse.
    rig.world().failCall("onlineDisplays", platform::kFailure, 1);
    EXPECT_FALSE(ddc::isUniqueOnline(kMonitor, kVendor, kModel, kSerial));
}

sim::SimBus silentBus()
{
    sim::SimBus b;
    // 3.0 maps to the simple reply type in the table below, and the bus has no monitor, so nothing
    // answers its EDID read.
    b.transactionTypes = 3.0;
    return b;
}

sim::SimBus answeringBus(sim::SimMonitor m = test::monitor())
{
    sim::SimBus b;
    // 31.0 maps to the DDC reply type, and the bus carries the test monitor.
    b.transactionTypes = 31.0;
    b.monitor = std::move(m);
    return b;
}

TEST(MonitorBus, BindingScenarios)
{
    struct Case {
        const char* name;
        std::function<void(Rig&)> setup;
        std::optional<std::size_t> bus; // the bus that opens (on the external display's framebuffer)
        int closes;                     // connections closed while searching and closing
    } cases[] = {
        {"one bus answers", [](Rig&) { }, 0, 1},
        {"listing fails", [](Rig& r) { r.world().failCall("i2cFramebuffers", i2cstatus::kError); }, std::nullopt, 0},
        {"framebuffer EDID of 127 bytes",
         [](Rig& r) {
             r.edit([](sim::WorldModel& m) {
                 platform::Bytes e = test::monitor().edid;
                 e.pop_back();
                 m.framebuffers[1].edid = e;
             });
         },
         std::nullopt, 0},
        {"framebuffer EDID with a wrong sum",
         [](Rig& r) {
             r.edit([](sim::WorldModel& m) {
                 platform::Bytes e = test::monitor().edid;
                 e[30] ^= 1;
                 m.framebuffers[1].edid = e;
             });
         },
         std::nullopt, 0},
        {"framebuffer EDID not data",
         [](Rig& r) { r.edit([](sim::WorldModel& m) { m.framebuffers[1].edid = std::string("EDID"); }); },
         std::nullopt, 0},
        {"framebuffer EDID of 256 bytes",
         [](Rig& r) {
             r.edit([](sim::WorldModel& m) {
                 platform::Bytes e = test::monitor().edid;
                 // An EDID longer than 128 bytes with the first 128 intact still binds to bus 0,
                 // unlike the 127-byte one.
                 e.resize(256, 0x42);
                 m.framebuffers[1].edid = e;
             });
         },
         0, 1},
        {"bus count fails", [](Rig& r) { r.world().failCall("i2cBusCount", i2cstatus::kError); }, std::nullopt, 0},
        {"no buses", [](Rig& r) { r.edit([](sim::WorldModel& m) { m.framebuffers[1].buses.clear(); }); }, std::nullopt,
         0},
        {"first interface cannot be copied",
         [](Rig& r) {
             r.edit([](sim::WorldModel& m) { m.framebuffers[1].buses.push_back(answeringBus()); });
             // failCall's last argument picks the first copy to fail, so bus 0 is skipped and the
             // added bus 1 opens; only that one is closed.
             r.world().failCall("i2cCopyInterface", i2cstatus::kNoDevice, 1);
         },
         1, 1},
        {"open fails", [](Rig& r) { r.world().failCall("i2cOpen", i2cstatus::kError); }, std::nullopt, 0},
        {"open gives no connection", [](Rig& r) { r.world().failCall("i2cOpen", 0); }, std::nullopt, 0},
        {"a silent bus first",
         [](Rig& r) {
             r.edit([](sim::WorldModel& m) {
                 auto& buses = m.framebuffers[1].buses;
                 // The silent bus is opened, tried and closed before bus 1 answers, giving two
                 // closes.
                 buses.insert(buses.begin(), silentBus());
             });
         },
         1, 2},
        {"EDID read over I2C comes short",
         [](Rig& r) {
             r.editMonitor([](sim::SimMonitor& m) {
                 // Each I2C EDID fault here still opened the bus, hence one close; Short 127 cuts
                 // the read to 127 bytes.
                 m.faults = {{sim::MonitorTransaction::Edid, 0, sim::FaultEffect::Short, 127}};
             });
         },
         std::nullopt, 1},
        {"EDID read over I2C fails its result",
         [](Rig& r) {
             r.editMonitor([](sim::SimMonitor& m) {
                 m.faults = {{sim::MonitorTransaction::Edid, 0, sim::FaultEffect::ResultError, 0}};
             });
         },
         std::nullopt, 1},
        {"EDID read over I2C reports 178 bytes",
         [](Rig& r) {
             r.editMonitor([](sim::SimMonitor& m) {
                 // Overcount 50 reports 128 + 50 = 178 bytes, and that is rejected, not trimmed.
                 m.faults = {{sim::MonitorTransaction::Edid, 0, sim::FaultEffect::Overcount, 50}};
             });
         },
         std::nullopt, 1},
        {"EDID request fails as a call",
         [](Rig& r) { r.world().failCall("i2cRequest", i2cstatus::kError, 1); }, std::nullopt, 1},
        {"the bus answers another monitor's EDID",
         [](Rig& r) {
             // The framebuffer keeps kMonitor's EDID but the bus answers with serial 7, so the two
             // disagree and the bus is closed unbound.
             r.edit([](sim::WorldModel& m) { m.framebuffers[1].edid = test::monitor().edid; });
             r.editMonitor([](sim::SimMonitor& m) { m.edid = sim::makeEdid(kVendor, kModel, 7); });
         },
         std::nullopt, 1},
        {"two buses answer the EDID",
         [](Rig& r) { r.edit([](sim::WorldModel& m) { m.framebuffers[1].buses.push_back(answeringBus()); }); },
         std::nullopt, 2},
        {"two framebuffers answer the EDID",
         [](Rig& r) {
             // Two buses or, as here, two framebuffers answering the same EDID make the binding
             // ambiguous: nothing opens and both connections end closed.
             r.edit([](sim::WorldModel& m) { m.framebuffers.push_back(test::framebufferFor(0, test::monitor())); });
         },
         std::nullopt, 2},
    };
    for (const Case& c : cases) {
        Rig rig;
        c.setup(rig);
        OVMonitorBusPtr bus = OVOpenMonitorBus(kMonitor);
        ASSERT_EQ(bool(bus), c.bus.has_value()) << c.name;
        // The record carries the identity the open was checked against, and its close is the
        // transcript's last line, on framebuffer 1 at the expected bus index.
        if (bus) {
            EXPECT_EQ(bus->display, kMonitor);
            EXPECT_EQ(bus->vendor, kVendor);
            EXPECT_EQ(bus->model, kModel);
            EXPECT_EQ(bus->serial, kSerial);
            EXPECT_EQ(bus->replyType, platform::i2ctype::kDDCReply) << c.name;
            OVCloseMonitorBus(std::move(bus));
            auto lines = rig.i2c().transcript();
            ASSERT_FALSE(lines.empty());
            EXPECT_EQ(lines.back().text, "close");
            EXPECT_EQ(lines.back().framebuffer, 1u) << c.name;
            EXPECT_EQ(lines.back().bus, *c.bus) << c.name;
        }
        int closes = 0;
        // Counts closes over the whole run, including buses given up during the search.
        for (const auto& line : rig.i2c().transcript())
            closes += line.text == "close";
        EXPECT_EQ(closes, c.closes) << c.name;
        EXPECT_TRUE(rig.tidy()) << c.name << ": " << rig.i2c().outstanding() << " outstanding";
    }
}

TEST(MonitorBus, ReplyTypeFromTheTransactionTypes)
{
    constexpr auto simple = platform::i2ctype::kSimple;
    constexpr auto reply = platform::i2ctype::kDDCReply;
    struct Case {
        platform::Value property;
        std::uint32_t type;
    } cases[] = {
        {std::monostate {}, simple},
        {4.0, reply},
        {31.0, reply},
        {3.0, simple},
        {0.0, simple},
        {4.75, reply},
        {-1.0, reply}, // all bits set
        {-8.0, simple},
        {std::numeric_limits<double>::quiet_NaN(), simple},
        {1e30, simple},
        {std::string("4"), simple},
        {true, simple},
        {platform::Bytes {4}, simple},
    };
    // Read as whole numbers, the cases giving the DDC reply type have the 4 bit set: 4, 4.75
    // truncated to 4, 31 and -1 do, while 0, 3 and -8 do not. NaN, 1e30 and every non-number give
    // the simple type.
    for (const Case& c : cases)
        EXPECT_EQ(ddc::replyTypeFor(c.property), c.type) << c.property.index();

    // The bus record carries it into every read.
    Rig rig;
    rig.edit([](sim::WorldModel& m) { m.framebuffers[1].buses[0].transactionTypes = 3.0; });
    OVMonitorBusPtr bus = OVOpenMonitorBus(kMonitor);
    ASSERT_TRUE(bus);
    EXPECT_EQ(bus->replyType, simple);
}

TEST(MonitorBus, StillMatchesUntilTheDisplayChanges)
{
    struct Case {
        const char* name;
        std::function<void(sim::WorldModel&)> change;
        bool matches;
    } cases[] = {
        {"unchanged", [](sim::WorldModel&) { }, true},
        {"monitor swapped under the same identifier",
         [](sim::WorldModel& m) { setIdentity(m, kVendor, kModel, kSerial + 1); }, false},
        {"EDID changed, display numbers not",
         [](sim::WorldModel& m) { m.framebuffers[1].buses[0].monitor->edid = sim::makeEdid(kVendor, kModel, 5); },
         false},
        {"display offline", [](sim::WorldModel& m) { m.find(kMonitor)->online = false; }, false},
        {"twin arrives", [](sim::WorldModel& m) { m.displays.push_back(twin(3)); }, false},
        {"monitor unplugged from the bus", [](sim::WorldModel& m) { m.framebuffers[1].buses[0].monitor.reset(); },
         false},
    };
    for (const Case& c : cases) {
        Rig rig;
        OVMonitorBusPtr bus = OVOpenMonitorBus(kMonitor);
        ASSERT_TRUE(bus);
        // The world changes after the open, so each case tests that the match check looks at the
        // current displays and EDID, not only at the identity stored when the bus opened.
        rig.edit(c.change);
        EXPECT_EQ(OVMonitorBusMatches(*bus), c.matches) << c.name;
        OVCloseMonitorBus(std::move(bus));
        EXPECT_TRUE(rig.tidy());
    }
}

TEST(MonitorBus, SendAndReadPackets)
{
    Rig rig;
    OVMonitorBusPtr bus = OVOpenMonitorBus(kMonitor);
    ASSERT_TRUE(bus);
    // Cleared so that traffic holds only what the sends below produce, not the EDID read made by
    // the open.
    rig.i2c().clearTranscript();

    std::vector<std::uint8_t> payload(39, 0x20);
    // 39 bytes is the largest payload accepted; the wire line is the 6E destination, the 51 host
    // byte, then the payload.
    EXPECT_TRUE(OVSendMonitorPacket(*bus, payload.data(), payload.size()));
    std::vector<std::uint8_t> forty(40, 0x20);
    EXPECT_FALSE(OVSendMonitorPacket(*bus, forty.data(), forty.size()));
    std::vector<std::string> traffic = rig.traffic();
    ASSERT_EQ(traffic.size(), 1u) << "40 payload bytes never reach the bus";
    std::string sent = "W 6E 51";
    for (int i = 0; i < 39; ++i)
        sent += " 20";
    EXPECT_EQ(traffic[0], sent);

    const std::uint8_t request[] = {0x82, 0x01, 0x10, 0xAC};
    ASSERT_TRUE(OVSendMonitorPacket(*bus, request, sizeof request));
    rig.clock().advance(std::chrono::milliseconds(60));
    std::uint8_t reply[11] = {};
    // An 11-byte reply to Get VCP Feature starts with 0x6E and echoes code 0x10 at index 4.
    ASSERT_EQ(OVReadMonitorPacket(*bus, reply, sizeof reply), 11u);
    EXPECT_EQ(reply[0], 0x6E);
    EXPECT_EQ(reply[4], 0x10);

    std::uint8_t big[8] = {};
    // A length past the 32-bit range returns 0 instead of being cut down.
    EXPECT_EQ(OVReadMonitorPacket(*bus, big, std::size_t(std::numeric_limits<std::uint32_t>::max()) + 1), 0u);

    // A bus that reports more bytes than the buffer holds is held to the buffer.
    rig.editMonitor([](sim::SimMonitor& m) {
        m.faults = {{sim::MonitorTransaction::GetReply, 0, sim::FaultEffect::Overcount, 9}};
    });
    ASSERT_TRUE(OVSendMonitorPacket(*bus, request, sizeof request));
    rig.clock().advance(std::chrono::milliseconds(60));
    // Overcount 9 would report 20 bytes for an 11-byte buffer; the read still returns 11.
    EXPECT_EQ(OVReadMonitorPacket(*bus, reply, sizeof reply), 11u);

    // A send that reports more bytes than the packet held is not the packet that was asked for:
    // a 7-byte Set VCP Feature packet reported as 12 bytes fails.
    const std::uint8_t set[] = {0x84, 0x03, 0x10, 0x00, 0x32, std::uint8_t(0x10 ^ 0x00 ^ 0x32 ^ 0xB8)};
    rig.editMonitor([](sim::SimMonitor& m) {
        m.faults = {{sim::MonitorTransaction::SetRequest, 0, sim::FaultEffect::Overcount, 5}};
    });
    EXPECT_FALSE(OVSendMonitorPacket(*bus, set, sizeof set));
    rig.editMonitor([](sim::SimMonitor& m) { m.faults.clear(); });
    // With the fault cleared the same 6-byte packet goes out, so the failure came from the
    // overcount alone.
    EXPECT_TRUE(OVSendMonitorPacket(*bus, set, sizeof set));

    // A failed result or call reads nothing; a short send is a failed send.
    rig.editMonitor([](sim::SimMonitor& m) {
        m.faults = {{sim::MonitorTransaction::GetReply, 0, sim::FaultEffect::ResultError, 0},
                    {sim::MonitorTransaction::GetRequest, 4, sim::FaultEffect::Short, 3}};
    });
    ASSERT_TRUE(OVSendMonitorPacket(*bus, request, sizeof request));
    rig.clock().advance(std::chrono::milliseconds(60));
    // The reply's result error makes the read return 0 even though the request went out.
    EXPECT_EQ(OVReadMonitorPacket(*bus, reply, sizeof reply), 0u);
    EXPECT_FALSE(OVSendMonitorPacket(*bus, request, sizeof request));
    // Failing every i2cRequest call makes both the send and the read fail.
    rig.world().failCall("i2cRequest", i2cstatus::kError);
    EXPECT_FALSE(OVSendMonitorPacket(*bus, request, sizeof request));
    EXPECT_EQ(OVReadMonitorPacket(*bus, reply, sizeof reply), 0u);

    OVCloseMonitorBus(std::move(bus));
    EXPECT_TRUE(rig.tidy());
}

TEST(MonitorBus, MatchedEdidIsNeverAnswered)
{
    Rig rig;
    // No answer comes for the panel, the external monitor or an unknown id, and no I2C bytes move.
    for (platform::DisplayID id : {test::kPanel, kMonitor, platform::DisplayID(99)})
        EXPECT_FALSE(OVCopyMatchedEDID(id)) << id;
    EXPECT_TRUE(rig.traffic().empty());
}

} // namespace
} // namespace vantile

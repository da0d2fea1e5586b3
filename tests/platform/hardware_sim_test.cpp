/*
 * Checks the simulated hardware used in place of real displays: parsing, error messages and
 * serialization of the JSON world format, the monitor data of the default world, and the emulated
 * monitor's DDC/CI replies and backlight timing. A world file builds a WorldModel of displays and
 * framebuffers whose buses may carry a monitor, and World installs that model behind platform
 * services such as the framebuffer I2C adapter and the backlight service. The I2C tests drive one
 * monitor through those services using a clock the fixture controls, so reply delays and settle
 * times can be traced in exact milliseconds.
 */
#include "platform/sim/emulated_monitor.h"
#include "platform/sim/sim_platform.h"
#include "platform/sim/world_json.h"

#include "support/worlds.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vantile {
namespace {

namespace sim = platform::sim;
using platform::Bytes;
using platform::I2CConnectionRef;
using platform::I2CRequest;
using platform::ServiceRef;
namespace i2cstatus = platform::i2cstatus;
namespace i2ctype = platform::i2ctype;

// Returns the text of the parse error, or an empty string when the JSON parses.
std::string parseError(const std::string& json)
{
    try {
        sim::parseWorld(json);
    } catch (const sim::WorldFormatError& e) {
        return e.what();
    }
    return "";
}

TEST(HardwareWorldFormat, RoundTrip)
{
    // Covers the optional and mixed-type fields: a "nan" string for reads, transactionTypes given
    // as nothing, text, a number and a boolean, and faults with and without nth.
    const char* json = R"JSON({
      "displays": [
        {"id": 1, "builtIn": true, "backlight": {"level": 0.25, "reads": "nan", "showsOnRead": 3,
                                                 "pending": 0.5, "pendingReads": 2}},
        {"id": 2, "backlight": {"level": 1, "reads": 1.5, "showsOnRead": 0}}
      ],
      "framebuffers": [
        {"display": 2, "edid": {"data": "00ff"}, "buses": [
          {},
          {"transactionTypes": "four"},
          {"transactionTypes": 31, "monitor": {
            "edid": {"data": "00ffffffffffff00"},
            "vcp": [{"code": 16, "max": 100, "current": 40, "type": 1, "pending": 60, "pendingAt": 1234}],
            "capabilities": "(vcp(10))", "chunkSize": 7, "ending": "garbage",
            "replyDelayMs": 30, "capsReplyDelayMs": 90, "settleMs": 15, "staleWhenEarly": true,
            "seenOnInputs": [15, 17],
            "faults": [{"on": "getReply", "nth": 2, "effect": "result", "value": 3},
                       {"on": "edid", "effect": "short", "value": 100}]
          }}
        ]},
        {"buses": [{"transactionTypes": true}]}
      ]
    })JSON";
    sim::WorldModel m = sim::parseWorld(json);
    ASSERT_EQ(m.framebuffers.size(), 2u);
    const sim::SimFramebuffer& fb = m.framebuffers[0];
    EXPECT_EQ(fb.display, 2u);
    EXPECT_EQ(*platform::asData(fb.edid), (Bytes {0x00, 0xFF}));
    ASSERT_EQ(fb.buses.size(), 3u);
    // An absent transactionTypes stays missing rather than taking a default.
    EXPECT_TRUE(platform::isMissing(fb.buses[0].transactionTypes));
    EXPECT_FALSE(fb.buses[0].monitor);
    EXPECT_EQ(*platform::asText(fb.buses[1].transactionTypes), "four");
    const sim::SimMonitor& mon = *fb.buses[2].monitor;
    EXPECT_EQ(mon.edid.size(), 8u);
    ASSERT_EQ(mon.vcp.size(), 1u);
    EXPECT_EQ(mon.vcp[0].code, 0x10);
    EXPECT_EQ(mon.vcp[0].type, 1);
    EXPECT_EQ(*mon.vcp[0].pending, 60);
    EXPECT_EQ(mon.vcp[0].pendingAt, 1234);
    EXPECT_EQ(mon.chunkSize, 7);
    EXPECT_EQ(mon.ending, sim::CapabilityEnding::Garbage);
    EXPECT_EQ(mon.capsReplyDelayMs, 90);
    EXPECT_TRUE(mon.staleWhenEarly);
    EXPECT_EQ(mon.seenOnInputs, (std::vector<std::uint16_t> {15, 17}));
    ASSERT_EQ(mon.faults.size(), 2u);
    EXPECT_EQ(mon.faults[0].on, sim::MonitorTransaction::GetReply);
    EXPECT_EQ(mon.faults[0].effect, sim::FaultEffect::Result);
    EXPECT_EQ(mon.faults[0].nth, 2);
    EXPECT_EQ(mon.faults[0].value, 3);
    // A fault given without "nth" reads back as 0.
    EXPECT_EQ(mon.faults[1].nth, 0);
    EXPECT_TRUE(std::isnan(*m.displays[0].backlight->reads));
    EXPECT_EQ(m.displays[0].backlight->pendingReads, 2);
    EXPECT_EQ(m.displays[1].backlight->showsOnRead, 0);
    EXPECT_FALSE(m.displays[1].backlight->pending);

    // The round trip compares the serializer with itself: serialize(parse(text)) must reproduce
    // text that was itself serialized, not the hand-written input above.
    std::string once = sim::serializeWorld(m);
    EXPECT_EQ(sim::serializeWorld(sim::parseWorld(once)), once);
}

TEST(HardwareWorldFormat, FaultsAreNamedWithTheirPlace)
{
    struct Case {
        const char* json;
        const char* message;
    } cases[] = {
        {R"({"framebuffers": [{"bus": []}]})", "framebuffers[0]: unknown key \"bus\""},
        {R"({"framebuffers": [{"buses": [{"monitr": {}}]}]})", "framebuffers[0].buses[0]: unknown key \"monitr\""},
        {R"({"framebuffers": [{"buses": [{"monitor": {"vcp": [{"code": 16, "max": 1}]}}]}]})",
         "framebuffers[0].buses[0].monitor.vcp[0]: missing key \"current\""},
        {R"({"framebuffers": [{"buses": [{"monitor": {"vcp": [{"code": 256, "max": 1, "current": 0}]}}]}]})",
         "framebuffers[0].buses[0].monitor.vcp[0].code: expected an integer in range"},
        {R"({"framebuffers": [{"buses": [{"monitor": {"edid": "00ff"}}]}]})",
         "framebuffers[0].buses[0].monitor.edid: expected {\"data\": \"<hex>\"}"},
        {R"({"framebuffers": [{"buses": [{"monitor": {"chunkSize": 33}}]}]})",
         "framebuffers[0].buses[0].monitor.chunkSize: expected 1 to 32"},
        {R"({"framebuffers": [{"buses": [{"monitor": {"ending": "none"}}]}]})",
         "framebuffers[0].buses[0].monitor.ending: expected one of \"empty\", \"nul\", \"garbage\", \"endless\""},
        {R"({"framebuffers": [{"buses": [{"monitor": {"faults": [{"on": "get"}]}}]}]})",
         "framebuffers[0].buses[0].monitor.faults[0]: a fault needs \"on\" and \"effect\""},
        {R"({"framebuffers": [{"buses": [{"monitor": {"faults": [{"on": "got", "effect": "nak"}]}}]}]})",
         "framebuffers[0].buses[0].monitor.faults[0].on: expected one of"},
        {R"({"framebuffers": [{"buses": [{"monitor": {"faults": [{"on": "get", "effect": "nak", "times": 2}]}}]}]})",
         "framebuffers[0].buses[0].monitor.faults[0]: unknown key \"times\""},
        {R"({"framebuffers": [{"buses": [{"monitor": {"seenOnInputs": [15, "HDMI"]}}]}]})",
         "framebuffers[0].buses[0].monitor.seenOnInputs[1]: expected an integer in range"},
        {R"({"displays": [{"id": 1, "backlight": {"levl": 1}}]})", "displays[0].backlight: unknown key \"levl\""},
        {R"({"displays": [{"id": 1, "backlight": {"reads": "NaN"}}]})",
         "displays[0].backlight.reads: expected a number or \"nan\""},
        {R"({"displays": [{"id": 1, "backlight": {"showsOnRead": -1}}]})",
         "displays[0].backlight.showsOnRead: expected 0 (never) or more"},
    };
    // Messages are matched as substrings, so each needs only its path prefix and enough wording to
    // tell the error apart; the "on" case, for example, stops at "expected one of".
    for (const Case& c : cases)
        EXPECT_NE(parseError(c.json).find(c.message), std::string::npos) << c.json << "\n -> " << parseError(c.json);
}

TEST(HardwareWorldFormat, DefaultWorldHasADdcMonitorAndABacklight)
{
    sim::WorldModel m = sim::World::defaultModel();
    const sim::SimDisplay* external = m.find(2);
    ASSERT_TRUE(external);
    const sim::SimMonitor* monitor = nullptr;
    // Takes the last bus with a monitor among the framebuffers attached to display 2.
    for (const sim::SimFramebuffer& fb : m.framebuffers)
        if (fb.display == 2)
            for (const sim::SimBus& bus : fb.buses)
                if (bus.monitor)
                    monitor = &*bus.monitor;
    ASSERT_TRUE(monitor);
    const Bytes& e = monitor->edid;
    ASSERT_GE(e.size(), 128u);
    // The first 128 EDID bytes must sum to zero modulo 256; the uint8_t cast wraps each addition.
    std::uint8_t sum = 0;
    for (std::size_t i = 0; i < 128; ++i)
        sum = std::uint8_t(sum + e[i]);
    EXPECT_EQ(sum, 0);
    // Bytes 8–9 are read big-endian, and 10–11 and 12–15 little-endian; they must agree with the
    // display's vendor, model and serial.
    EXPECT_EQ(std::uint32_t(e[8]) << 8 | e[9], external->vendor);
    EXPECT_EQ(std::uint32_t(e[11]) << 8 | e[10], external->model);
    EXPECT_EQ(std::uint32_t(e[12]) | std::uint32_t(e[13]) << 8 | std::uint32_t(e[14]) << 16 | std::uint32_t(e[15]) << 24,
              external->serial);
    // The default monitor's EDID must equal one freshly made for these decimal ids.
    EXPECT_EQ(e, sim::makeEdid(22096, 10043, 16843009, "Studio 27 4K"));
    for (std::string input : {"60(0F 11 12)", "mccs_ver(2.2)"})
        EXPECT_NE(monitor->capabilities.find(input), std::string::npos);
    ASSERT_TRUE(m.find(1)->backlight);
    EXPECT_EQ(m.find(1)->backlight->level, 0.75);
}

// Raw I2C against one emulated monitor, through the platform interface.
class EmulatedMonitor : public ::testing::Test {
protected:
    // Builds and installs the world, swaps in the test clock, then walks the single framebuffer to
    // bus 0 and opens a connection. Each iterator, framebuffer and bus reference is released once
    // it is no longer needed, which the destructor's outstanding count checks.
    EmulatedMonitor()
        : installed_(world())
    {
        installed_.world().setClock([this] { return now_; });
        platform::FramebufferI2C& io = i2c();
        ServiceRef iterator {};
        EXPECT_EQ(io.listFramebuffers(&iterator), i2cstatus::kSuccess);
        ServiceRef fb = io.nextFramebuffer(iterator);
        // The world has a single framebuffer, so the second call must end the iteration.
        EXPECT_EQ(io.nextFramebuffer(iterator), ServiceRef::None);
        io.release(iterator);
        ServiceRef bus {};
        EXPECT_EQ(io.copyBusInterface(fb, 0, &bus), i2cstatus::kSuccess);
        io.release(fb);
        EXPECT_EQ(io.openConnection(bus, &connection_), i2cstatus::kSuccess);
        io.release(bus);
    }
    // Closes the connection before checking that no reference is left open and that misuses match
    // what the test announced.
    ~EmulatedMonitor() override
    {
        i2c().closeConnection(connection_);
        EXPECT_EQ(i2c().outstanding(), 0u);
        EXPECT_EQ(i2c().misuses(), expectedMisuses_);
    }

    // One external display with one monitor on one bus: control 0x10 at 50 of 100, a
    // nine-character capability string sent in chunks of 4, and changes that take 30 ms to settle.
    static sim::WorldModel world()
    {
        sim::WorldModel m;
        sim::SimDisplay d = test::display(2);
        d.vendor = 0x5650;
        d.model = 0x273B;
        d.serial = 0x01010101;
        m.displays = {d};
        sim::SimMonitor mon;
        mon.edid = sim::makeEdid(0x5650, 0x273B, 0x01010101);
        sim::SimVcp luminance;
        luminance.code = 0x10;
        luminance.maximum = 100;
        luminance.current = 50;
        mon.vcp = {luminance};
        mon.capabilities = "(vcp(10))";
        mon.chunkSize = 4;
        mon.settleMs = 30;
        sim::SimFramebuffer fb;
        fb.display = 2;
        sim::SimBus bus;
        bus.transactionTypes = 31.0;
        bus.monitor = mon;
        fb.buses = {bus};
        m.framebuffers = {fb};
        return m;
    }

    sim::SimFramebufferI2C& i2c() { return installed_.platform().framebufferI2C(); }

    I2CRequest write(Bytes bytes)
    {
        // Kept as a member so sendBuffer points at live bytes for the whole request.
        sent_ = std::move(bytes);
        I2CRequest r;
        r.sendTransactionType = i2ctype::kSimple;
        r.sendAddress = 0x6E;
        r.sendBuffer = sent_.data();
        r.sendBytes = std::uint32_t(sent_.size());
        EXPECT_EQ(i2c().sendRequest(connection_, r), i2cstatus::kSuccess);
        return r;
    }

    Bytes read(std::uint32_t capacity, std::uint32_t type = i2ctype::kDDCReply)
    {
        // Prefilled with 0xAA so bytes the monitor did not write stand out; the result is trimmed
        // to the count the monitor reports, never beyond capacity.
        Bytes buffer(capacity, 0xAA);
        I2CRequest r;
        r.replyTransactionType = type;
        r.replyAddress = 0x6F;
        r.replySubAddress = 0x51;
        r.replyBuffer = buffer.data();
        r.replyBytes = capacity;
        EXPECT_EQ(i2c().sendRequest(connection_, r), i2cstatus::kSuccess);
        EXPECT_EQ(r.result, i2cstatus::kSuccess);
        buffer.resize(std::min(r.replyBytes, capacity));
        return buffer;
    }

    // Simulated milliseconds read by the world's clock; tests advance it by hand.
    std::int64_t now_ = 1000;
    // Raised by a test that misuses the interface on purpose, so the destructor expects that
    // count.
    int expectedMisuses_ = 0;
    test::InstalledWorld installed_;
    I2CConnectionRef connection_ {};
    Bytes sent_;
};

const Bytes kGetLuminance = {0x51, 0x82, 0x01, 0x10, 0xAC};
const Bytes kNull = {0x6E, 0x80, 0xBE};

TEST_F(EmulatedMonitor, AnswersGetVcpFeatureWhenReady)
{
    write(kGetLuminance);
    now_ += 39;
    // At 39 ms after the write no reply is ready and the read returns the null message; at 40 ms
    // it is ready.
    EXPECT_EQ(read(11), kNull) << "not ready yet";
    now_ += 1;
    // The reply carries maximum 0x0064 (100) and current 0x0032 (50) as its last data bytes before
    // the checksum.
    EXPECT_EQ(read(11), (Bytes {0x6E, 0x88, 0x02, 0x00, 0x10, 0x00, 0x00, 0x64, 0x00, 0x32, 0xF2}));
    EXPECT_EQ(read(11), kNull) << "a reply is read once";

    // A simple read clocks out the whole count.
    write(kGetLuminance);
    now_ += 40;
    // A simple read fills the buffer to its full 16 bytes: the 11-byte reply, then zeros.
    Bytes simple = read(16, i2ctype::kSimple);
    ASSERT_EQ(simple.size(), 16u);
    EXPECT_EQ(simple[10], 0xF2);
    EXPECT_EQ(simple[11], 0x00);

    // Unknown controls are refused with result 1; a bad checksum is ignored.
    write({0x51, 0x82, 0x01, 0x12, 0xAE});
    now_ += 40;
    Bytes refused = read(11);
    ASSERT_EQ(refused.size(), 11u);
    // Byte 3 of the reply holds the result code, which is 1 for the unsupported control 0x12.
    EXPECT_EQ(refused[3], 0x01);
    // The same request with its last byte off by one, so the checksum fails and the monitor stays
    // silent.
    write({0x51, 0x82, 0x01, 0x10, 0xAD});
    now_ += 40;
    EXPECT_EQ(read(11), kNull);
}

TEST_F(EmulatedMonitor, SetTakesEffectAfterItsTime)
{
    // Sets control 0x10 to 0x46, which is 70; with settleMs at 30 it is not yet in effect 29 ms
    // later.
    write({0x51, 0x84, 0x03, 0x10, 0x00, 0x46, 0xEE});
    now_ += 29;
    write(kGetLuminance);
    now_ += 40;
    // The get was issued at 29 ms, before the set settled, so the reply shows the old 50 even
    // though it is read later.
    EXPECT_EQ(read(11)[9], 50) << "not yet in effect when asked";
    write(kGetLuminance);
    now_ += 40;
    EXPECT_EQ(read(11)[9], 70);
    // Holds the world's lock while reading its base model directly.
    auto guard = installed_.world().lock();
    const sim::SimVcp& v = installed_.world().base().framebuffers[0].buses[0].monitor->vcp[0];
    EXPECT_EQ(sim::effectiveValue(v, now_), 70);
}

TEST_F(EmulatedMonitor, CapabilitiesInChunks)
{
    std::vector<Bytes> replies;
    // The capability string "(vcp(10))" is 9 bytes and chunks are 4: offsets 0, 4 and 8 give
    // "(vcp", "(10)" and ")", and offset 9 is past the end.
    for (std::uint8_t offset : {0, 4, 8, 9}) {
        Bytes request = {0x51, 0x83, 0xF3, 0x00, offset, 0};
        // The checksum XORs the destination address 0x6E with the five bytes before it.
        std::uint8_t x = 0x6E;
        for (std::size_t i = 0; i < 5; ++i)
            x ^= request[i];
        request[5] = x;
        write(request);
        now_ += 40;
        replies.push_back(read(38));
    }
    // The length byte is 0x80 ORed with 3 header bytes plus the chunk: 0x87 for 4 bytes, 0x84 for
    // 1 and 0x83 for none.
    EXPECT_EQ(replies[0], (Bytes {0x6E, 0x87, 0xE3, 0x00, 0x00, '(', 'v', 'c', 'p', 0x17}));
    EXPECT_EQ(replies[2], (Bytes {0x6E, 0x84, 0xE3, 0x00, 0x08, ')', 0x78}));
    EXPECT_EQ(replies[3], (Bytes {0x6E, 0x83, 0xE3, 0x00, 0x09, 0x57})) << "the empty chunk";
}

TEST_F(EmulatedMonitor, SilentWhileItsDisplayIsOffline)
{
    // Taking the display offline makes the send fail as not responding, with nothing sent, and
    // hides the EDID.
    installed_.world().edit([](sim::WorldModel& m) { m.displays[0].online = false; });
    I2CRequest r = write(kGetLuminance);
    EXPECT_EQ(r.result, i2cstatus::kNotResponding);
    EXPECT_EQ(r.sendBytes, 0u);
    ServiceRef iterator {};
    ASSERT_EQ(i2c().listFramebuffers(&iterator), i2cstatus::kSuccess);
    ServiceRef fb = i2c().nextFramebuffer(iterator);
    EXPECT_TRUE(platform::isMissing(i2c().displayInfo(fb, platform::i2ckey::kDisplayEDID)));
    i2c().release(fb);
    i2c().release(iterator);
    // Releasing the same iterator twice is counted as one misuse rather than treated as a failure.
    i2c().release(iterator);
    EXPECT_EQ(i2c().misuses(), 1) << "a second release is noticed";
    expectedMisuses_ = 1;
    // Brings the display back online before the destructor closes the connection.
    installed_.world().edit([](sim::WorldModel& m) { m.displays[0].online = true; });
}

TEST(SimBacklight, SetShowsOnALaterRead)
{
    sim::WorldModel m;
    sim::SimDisplay d = test::display(1);
    d.builtIn = true;
    d.backlight = sim::SimBacklight {};
    d.backlight->level = 0.5;
    // A set shows on the second read after it: the first read still returns the old 0.5.
    d.backlight->showsOnRead = 2;
    m.displays = {d, test::display(2)};
    test::InstalledWorld w(m);
    platform::BacklightService& b = w.platform().backlight();
    float level = 0;
    ASSERT_EQ(b.setBrightness(1, 0.8f), platform::kSuccess);
    ASSERT_EQ(b.brightness(1, &level), platform::kSuccess);
    EXPECT_EQ(level, 0.5f);
    ASSERT_EQ(b.brightness(1, &level), platform::kSuccess);
    EXPECT_EQ(level, 0.8f);
    EXPECT_NE(b.brightness(2, &level), platform::kSuccess) << "no backlight";
    EXPECT_NE(b.setBrightness(2, 0.1f), platform::kSuccess);
    // With showsOnRead at 0, a later set never shows, and reads keep returning 0.8.
    w.world().edit([](sim::WorldModel& m) { m.find(1)->backlight->showsOnRead = 0; });
    ASSERT_EQ(b.setBrightness(1, 0.1f), platform::kSuccess);
    for (int i = 0; i < 5; ++i) {
        ASSERT_EQ(b.brightness(1, &level), platform::kSuccess);
        EXPECT_EQ(level, 0.8f) << "never shows";
    }
}

} // namespace
} // namespace vantile

/*
 * Exercises the monitor DDC/CI entry points (reading a level, writing a level, switching input and
 * copying the capabilities string) against a simulated monitor behind a Rig. The Rig records each
 * bus exchange together with its virtual time. Each test builds a fresh Rig, may edit the
 * simulated monitor or hook the nth i2cRequest call, calls one entry point, then compares the
 * result, the recorded traffic or timed lines, and the virtual sleeps. The reply and setLine
 * helpers rebuild exact frames, so transcripts can be compared as plain strings. Most tests end by
 * asking rig.tidy() for the rig's end state.
 */
#include "ddc/monitor_vcp.h"

#include "ddc_rig.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vantile {
namespace {

namespace sim = platform::sim;

using namespace std::chrono_literals;
using ms = std::chrono::milliseconds;
using test::kMonitor;
using test::Rig;
using Fault = sim::MonitorFault;
using sim::FaultEffect;
using sim::MonitorTransaction;

// Always returns true, and every call in these tests passes it, including the ones expected to
// succeed, so it never cuts an operation short.
const OVAbortCallback kVcpWanted = [] { return true; };

// Builds the recorded line of a well-formed 11-byte reply read from 6F. The result, control code,
// maximum and current are placed big-endian, and the last byte is the XOR of the first ten bytes
// seeded with 0x50. For reply(0, 0x10, 100, 50) the maximum bytes are 00 64 and the current bytes
// 00 32, as in the line ReadTranscript expects.
std::string reply(std::uint8_t result, std::uint8_t vcp, std::uint16_t max, std::uint16_t cur)
{
    std::uint8_t b[] = {0x6E, 0x88, 0x02, result, vcp, 0, std::uint8_t(max >> 8), std::uint8_t(max),
                        std::uint8_t(cur >> 8), std::uint8_t(cur), 0};
    std::uint8_t x = 0x50;
    for (int i = 0; i < 10; ++i)
        x ^= b[i];
    b[10] = x;
    return "R 6F " + sim::hexBytes(b, sizeof b);
}

// Builds the recorded write of a Set request for a control and a 16-bit value, ending in the XOR
// of code, high byte, low byte and 0xB8. For setLine(0x10, 70): hi 00, lo 46, checksum 0x10 ^ 0x46
// ^ 0xB8 = 0xEE.
std::string setLine(std::uint8_t vcp, std::uint16_t value)
{
    std::uint8_t hi = std::uint8_t(value >> 8);
    std::uint8_t lo = std::uint8_t(value);
    std::uint8_t b[] = {0x51, 0x84, 0x03, vcp, hi, lo, std::uint8_t(vcp ^ hi ^ lo ^ 0xB8)};
    return "W 6E " + sim::hexBytes(b, sizeof b);
}

TEST(MonitorVcp, ReadTranscript)
{
    Rig rig;
    double value = -1;
    ASSERT_TRUE(OVReadMonitorVCP(kMonitor, 0x10, kVcpWanted, value));
    EXPECT_DOUBLE_EQ(value, 0.5);
    // One EDID read at 0 checks the bus, then the Get request goes out. After a 60 ms wait the
    // reply carries maximum 0x64 (100) and current 0x32 (50), which gives 0.5.
    EXPECT_EQ(rig.lines(), (std::vector<std::string> {
                               "0 open",
                               "0 E A0 00 R A1 +128",
                               "0 W 6E 51 82 01 10 AC",
                               "60 R 6F 6E 88 02 00 10 00 00 64 00 32 F2",
                               "60 close",
                           }));
    EXPECT_TRUE(rig.tidy());
}

TEST(MonitorVcp, SecondTryAfterAReplyThatIsNotWellFormed)
{
    // A case gives the faults injected into the simulated monitor, its reply delay, the expected
    // result, the exact list of virtual sleeps and how many Get requests reach the wire.
    struct Case {
        const char* name;
        std::vector<Fault> faults;
        std::int64_t replyDelayMs;
        bool ok;
        std::vector<ms> sleeps;
        int requests;
    } cases[] = {
        {"not ready at 60 ms", {}, 80, true, {60ms, 110ms}, 2},
        {"not ready at 110 ms either", {}, 200, false, {60ms, 110ms}, 2},
        {"null message once", {{MonitorTransaction::GetReply, 1, FaultEffect::Null, 0}}, 40, true, {60ms, 110ms}, 2},
        {"bad checksum once", {{MonitorTransaction::GetReply, 1, FaultEffect::Checksum, 0}}, 40, true, {60ms, 110ms}, 2},
        {"wrong length once", {{MonitorTransaction::GetReply, 1, FaultEffect::Length, 0}}, 40, true, {60ms, 110ms}, 2},
        {"wrong address once", {{MonitorTransaction::GetReply, 1, FaultEffect::Address, 0}}, 40, true, {60ms, 110ms}, 2},
        {"wrong opcode once", {{MonitorTransaction::GetReply, 1, FaultEffect::Opcode, 0}}, 40, true, {60ms, 110ms}, 2},
        {"wrong code echoed once", {{MonitorTransaction::GetReply, 1, FaultEffect::Code, 0}}, 40, true, {60ms, 110ms}, 2},
        {"short read once", {{MonitorTransaction::GetReply, 1, FaultEffect::Short, 10}}, 40, true, {60ms, 110ms}, 2},
        {"read fails once", {{MonitorTransaction::GetReply, 1, FaultEffect::ResultError, 0}}, 40, true, {60ms, 110ms}, 2},
        {"read NAKed once", {{MonitorTransaction::GetReply, 1, FaultEffect::Nak, 0}}, 40, true, {60ms, 110ms}, 2},
        {"bad checksum every time", {{MonitorTransaction::GetReply, 0, FaultEffect::Checksum, 0}}, 40, false,
         {60ms, 110ms}, 2},
        {"request NAKed once: sent again at once", {{MonitorTransaction::GetRequest, 1, FaultEffect::Nak, 0}}, 40, true,
         {110ms}, 2},
        {"request short once", {{MonitorTransaction::GetRequest, 1, FaultEffect::Short, 2}}, 40, true, {110ms}, 2},
        {"request NAKed twice", {{MonitorTransaction::GetRequest, 0, FaultEffect::Nak, 0}}, 40, false, {}, 2},
        // A well-formed refusal is final.
        {"result 1", {{MonitorTransaction::GetReply, 0, FaultEffect::Result, 1}}, 40, false, {60ms}, 1},
        {"type 1", {{MonitorTransaction::GetReply, 0, FaultEffect::Type, 1}}, 40, false, {60ms}, 1},
    };
    for (const Case& c : cases) {
        Rig rig;
        rig.editMonitor([&](sim::SimMonitor& m) {
            m.faults = c.faults;
            m.replyDelayMs = c.replyDelayMs;
        });
        double value = -1;
        EXPECT_EQ(OVReadMonitorVCP(kMonitor, 0x10, kVcpWanted, value), c.ok) << c.name;
        if (c.ok) {
            EXPECT_DOUBLE_EQ(value, 0.5) << c.name;
        }
        // A late or malformed reply costs a second wait of 110 ms after the first 60 ms. A NAKed
        // or short request is resent at once, so only the 110 ms wait appears. Two NAKs fail with
        // no wait at all, and a well-formed refusal stops after the first 60 ms.
        EXPECT_EQ(rig.clock().sleeps(), c.sleeps) << c.name;
        // Requests are counted by the exact Get frame for control 0x10, so a resend counts as 2
        // even when the first try was NAKed or cut short.
        int requests = 0;
        for (const std::string& line : rig.traffic())
            requests += line.find("51 82 01 10 AC") != std::string::npos;
        EXPECT_EQ(requests, c.requests) << c.name;
        EXPECT_TRUE(rig.tidy()) << c.name;
    }
}

TEST(MonitorVcp, RetryTranscriptWithTimes)
{
    Rig rig;
    // With an 80 ms delay the reply is not ready at 60 ms. The retry is sent at 60 and read 110 ms
    // later at 170, where the reply gives 75 of 100, so 0.75.
    rig.editMonitor([](sim::SimMonitor& m) { m.replyDelayMs = 80; });
    double value = -1;
    ASSERT_TRUE(OVReadMonitorVCP(kMonitor, 0x12, kVcpWanted, value));
    EXPECT_DOUBLE_EQ(value, 0.75);
    EXPECT_EQ(rig.lines(), (std::vector<std::string> {
                               "0 open",
                               "0 E A0 00 R A1 +128",
                               "0 W 6E 51 82 01 12 AE",
                               "60 R 6F 6E 80 BE",
                               "60 W 6E 51 82 01 12 AE",
                               "170 " + reply(0, 0x12, 100, 75),
                               "170 close",
                           }));
}

TEST(MonitorVcp, UnsupportedControlFailsAfterOneExchange)
{
    Rig rig;
    // Without control 0x12 the monitor answers with result 1, a well-formed refusal, so the call
    // fails after a single request and no retry.
    rig.editMonitor([](sim::SimMonitor& m) { std::erase_if(m.vcp, [](const sim::SimVcp& v) { return v.code == 0x12; }); });
    double value = -1;
    EXPECT_FALSE(OVReadMonitorVCP(kMonitor, 0x12, kVcpWanted, value));
    EXPECT_EQ(rig.traffic(), (std::vector<std::string> {"E A0 00 R A1 +128", "W 6E 51 82 01 12 AE",
                                                        reply(1, 0x12, 0, 0)}));
}

TEST(MonitorVcp, LevelRules)
{
    // Version, volume current and maximum as the monitor reports them.
    struct Case {
        const char* name;
        std::uint8_t code;
        std::optional<std::uint16_t> version; // none: the monitor has no version control
        std::uint16_t max;
        std::uint16_t current;
        std::optional<double> value;
    } cases[] = {
        {"luminance", 0x10, 0x0202, 100, 40, 0.4},
        {"luminance at its maximum", 0x10, 0x0202, 100, 100, 1.0},
        {"luminance above its maximum", 0x10, 0x0202, 100, 101, std::nullopt},
        {"luminance maximum 0", 0x10, 0x0202, 0, 0, std::nullopt},
        {"luminance needs no version", 0x10, std::nullopt, 100, 40, 0.4},
        {"volume MCCS 2.1", 0x62, 0x0201, 100, 30, 0.3},
        {"volume MCCS 2.1 at 0", 0x62, 0x0201, 100, 0, 0.0},
        {"volume MCCS 2.1 muted reads above its maximum", 0x62, 0x0201, 100, 255, std::nullopt},
        {"volume MCCS 2.2", 0x62, 0x0202, 100, 30, 0.3},
        {"volume MCCS 2.2 muted", 0x62, 0x0202, 100, 255, 0.0},
        {"volume MCCS 2.2 at 0 is not a level", 0x62, 0x0202, 100, 0, std::nullopt},
        {"volume MCCS 2.2 above 255", 0x62, 0x0202, 300, 256, std::nullopt},
        {"volume MCCS 2.2 maximum 0 reads as 254", 0x62, 0x0202, 0, 127, 0.5},
        {"volume MCCS 2.2 maximum 255 reads as 254", 0x62, 0x0202, 255, 254, 1.0},
        {"volume MCCS 3.0", 0x62, 0x0300, 100, 20, 0.2},
        {"volume version 0x3FF", 0x62, 0x03FF, 100, 20, 0.2},
        {"volume version 1.0", 0x62, 0x0100, 100, 20, std::nullopt},
        {"volume version 4.0", 0x62, 0x0400, 100, 20, std::nullopt},
        {"volume without a version", 0x62, std::nullopt, 100, 20, std::nullopt},
    };
    for (const Case& c : cases) {
        Rig rig;
        rig.editMonitor([&](sim::SimMonitor& m) {
            // The version control 0xDF is removed and added back only when the case gives a
            // version, so the rows without a version see no 0xDF at all.
            std::erase_if(m.vcp, [](const sim::SimVcp& v) { return v.code == 0xDF; });
            if (c.version)
                m.vcp.push_back(test::vcp(0xDF, 0, *c.version));
            m.find(c.code)->maximum = c.max;
            m.find(c.code)->current = c.current;
        });
        double value = -1;
        bool ok = OVReadMonitorVCP(kMonitor, c.code, kVcpWanted, value);
        // Luminance is current over maximum, and it fails above the maximum or with a maximum of
        // 0. Volume is accepted only for versions 0x0201 through 0x03FF. On 2.2, current 255 reads
        // as muted (0.0), 0 is not a level, and a maximum of 0 or 255 is treated as 254, so 127
        // gives 0.5.
        EXPECT_EQ(ok, c.value.has_value()) << c.name;
        if (ok && c.value) {
            EXPECT_DOUBLE_EQ(value, *c.value) << c.name;
        }
    }
}

TEST(MonitorVcp, OnlyThreeControlsAndFractions)
{
    Rig rig;
    double out = -1;
    // Codes other than 0x10, 0x12 and 0x62 are refused before any bus traffic. So are write values
    // that are not finite or lie outside 0..1, and so is a write to 0x60. In every refused case
    // the output stays at -1.
    for (std::uint8_t code : {0x60, 0xDF, 0x11, 0x00})
        EXPECT_FALSE(OVReadMonitorVCP(kMonitor, code, kVcpWanted, out)) << int(code);
    for (double v : {std::nan(""), double(INFINITY), -double(INFINITY), -0.01, 1.0001})
        EXPECT_FALSE(OVWriteMonitorVCP(kMonitor, 0x10, v, kVcpWanted, out)) << v;
    EXPECT_FALSE(OVWriteMonitorVCP(kMonitor, 0x60, 0.5, kVcpWanted, out));
    EXPECT_TRUE(rig.traffic().empty());
    EXPECT_EQ(out, -1);
}

TEST(MonitorVcp, WriteTranscript)
{
    Rig rig;
    double confirmed = -1;
    ASSERT_TRUE(OVWriteMonitorVCP(kMonitor, 0x10, 0.7, kVcpWanted, confirmed));
    EXPECT_DOUBLE_EQ(confirmed, 0.7);
    // After the Get shows 50, the bus is checked again by an EDID read and Set 70 goes out at 60.
    // The code then waits 65 ms, sends a Get at 125 and reads back 70 at 185.
    EXPECT_EQ(rig.lines(), (std::vector<std::string> {
                               "0 open",
                               "0 E A0 00 R A1 +128",
                               "0 W 6E 51 82 01 10 AC",
                               "60 " + reply(0, 0x10, 100, 50),
                               "60 E A0 00 R A1 +128", // the bus still belongs to the display
                               "60 " + setLine(0x10, 70),
                               "125 W 6E 51 82 01 10 AC",
                               "185 " + reply(0, 0x10, 100, 70),
                               "185 close",
                           }));
    // The sleeps are the Get wait, the wait after the Set and the read-back wait.
    EXPECT_EQ(rig.clock().sleeps(), (std::vector<ms> {60ms, 65ms, 60ms}));
}

TEST(MonitorVcp, WriteCases)
{
    // Returns a setup that changes the simulated current luminance just before the nth i2cRequest
    // call. With n = 6 it alters what the read-back Get sees.
    auto setOn = [](int nthRequest, std::uint16_t value) {
        return [=](Rig& rig) {
            rig.world().beforeCall("i2cRequest", nthRequest, [value](sim::WorldModel& m) {
                m.framebuffers[1].buses[0].monitor->find(0x10)->current = value;
            });
        };
    };
    // i2cRequest calls of a luminance write: 1 EDID, 2-3 Get, 4 EDID, 5 Set, 6-7 Get.
    struct Case {
        const char* name;
        std::uint8_t code;
        double value;
        std::function<void(Rig&)> setup;
        bool ok;
        std::optional<std::string> set; // the Set VCP Feature line, if one is sent
        double confirmed;
    } cases[] = {
        {"already there: nothing is written", 0x10, 0.5, [](Rig&) { }, true, std::nullopt, 0.5},
        {"rounds half away from zero", 0x10, 0.125, [](Rig&) { }, true, setLine(0x10, 13), 0.13},
        {"read back off by 1", 0x10, 0.7, setOn(6, 71), true, setLine(0x10, 70), 0.71},
        {"read back off by 2", 0x10, 0.7, setOn(6, 72), false, setLine(0x10, 70), 0.72},
        {"not yet in effect at the read back", 0x10, 0.7,
         [](Rig& r) { r.editMonitor([](sim::SimMonitor& m) { m.settleMs = 100; }); }, false,
         setLine(0x10, 70), 0.5},
        {"in effect just in time", 0x10, 0.7,
         [](Rig& r) { r.editMonitor([](sim::SimMonitor& m) { m.settleMs = 65; }); }, true,
         setLine(0x10, 70), 0.7},
        {"volume 0 on MCCS 2.2 is written as 255", 0x62, 0.0, [](Rig&) { }, true, setLine(0x62, 255), 0.0},
        {"volume 0.001 on MCCS 2.2 is written as 1", 0x62, 0.001, [](Rig&) { }, true,
         setLine(0x62, 1), 0.01},
        {"volume 0 on MCCS 2.1 is written as 0", 0x62, -0.0,
         [](Rig& r) { r.editMonitor([](sim::SimMonitor& m) { m.find(0xDF)->current = 0x0201; }); }, true,
         setLine(0x62, 0), 0.0},
        {"Set NAKed", 0x10, 0.7,
         [](Rig& r) {
             // A fault index of 0 applies to every Set request, so the single Set is NAKed and
             // recorded with a NAK prefix.
             r.editMonitor([](sim::SimMonitor& m) { m.faults = {{MonitorTransaction::SetRequest, 0, FaultEffect::Nak, 0}}; });
         },
         false, "NAK " + setLine(0x10, 70), -1},
        {"monitor swapped before the Set", 0x10, 0.7,
         [](Rig& r) {
             // Call 4 is the second EDID read. A changed serial and EDID there must stop the write
             // before any Set is sent.
             r.world().beforeCall("i2cRequest", 4, [](sim::WorldModel& m) {
                 m.find(kMonitor)->serial = 99;
                 m.framebuffers[1].buses[0].monitor->edid = sim::makeEdid(test::kVendor, test::kModel, 99);
             });
         },
         false, std::nullopt, -1},
        {"display offline before the Set", 0x10, 0.7,
         [](Rig& r) { r.world().beforeCall("i2cRequest", 4, [](sim::WorldModel& m) { m.find(kMonitor)->online = false; }); },
         false, std::nullopt, -1},
        {"read back fails", 0x10, 0.7,
         [](Rig& r) {
             // The second Get reply, the read back, is a refusal, so the Set has gone out but the
             // call fails.
             r.editMonitor([](sim::SimMonitor& m) { m.faults = {{MonitorTransaction::GetReply, 2, FaultEffect::Result, 1}}; });
         },
         false, setLine(0x10, 70), -1},
    };
    for (const Case& c : cases) {
        Rig rig;
        c.setup(rig);
        double confirmed = -1;
        // A target equal to the current level writes nothing. A value of 0.125 × 100 = 12.5 rounds
        // to 13. A read back within 1 of the target succeeds, and a difference of 2 fails. Volume
        // 0 on MCCS 2.2 is written as 255, and any other value that rounds to 0 is written as 1;
        // on 2.1, 0 stays 0. A read back taken before settleMs has passed still sees the old 50.
        EXPECT_EQ(OVWriteMonitorVCP(kMonitor, c.code, c.value, kVcpWanted, confirmed), c.ok) << c.name;
        // confirmed holds the read-back level whenever one was read, even when the call fails
        // (0.72, 0.5). It stays -1 when no read back happens.
        EXPECT_NEAR(confirmed, c.confirmed, 1e-9) << c.name;
        std::vector<std::string> sets;
        // Set frames are picked out by their 51 84 03 prefix, so each case can assert whether
        // exactly one Set line went out.
        for (const std::string& line : rig.traffic())
            if (line.find("51 84 03") != std::string::npos)
                sets.push_back(line);
        EXPECT_EQ(sets, c.set ? std::vector<std::string> {*c.set} : std::vector<std::string> {}) << c.name;
        EXPECT_TRUE(rig.tidy()) << c.name;
    }
}

TEST(MonitorVcp, VolumeMuteReadsBackAsZero)
{
    Rig rig;
    double confirmed = -1;
    // Writing volume 0 on the default monitor reports 0.0 as confirmed.
    ASSERT_TRUE(OVWriteMonitorVCP(kMonitor, 0x62, 0.0, kVcpWanted, confirmed));
    EXPECT_EQ(confirmed, 0.0);
    // The world is locked while its base model is inspected directly.
    auto guard = rig.world().lock();
    // The simulated control at index 2 holds 255, the muted value, though the level reported was
    // 0.
    EXPECT_EQ(rig.world().base().framebuffers[1].buses[0].monitor->vcp[2].current, 255);
}

TEST(MonitorInput, Requests)
{
    // expected is the input the caller believes is current and requested the input to switch to.
    // sends tells whether a Set for 0x60 goes out, and after gives the simulated input afterwards.
    struct Case {
        const char* name;
        std::uint16_t expected;
        std::uint16_t requested;
        bool ok;
        bool sends;
        std::uint16_t after;
    } cases[] = {
        {"switch", 0x0F, 0x11, true, true, 0x11},
        {"already there", 0x0F, 0x0F, true, false, 0x0F},
        {"someone else switched it", 0x11, 0x12, false, false, 0x0F},
        {"requested 0", 0x0F, 0, false, false, 0x0F},
        {"requested 256", 0x0F, 256, false, false, 0x0F},
    };
    for (const Case& c : cases) {
        Rig rig;
        // The switch goes out only when expected matches the monitor's current input 0x0F and
        // requested lies in 1..255 and differs from it. A request for the current input succeeds
        // without writing.
        EXPECT_EQ(OVRequestMonitorInput(kMonitor, c.expected, c.requested, kVcpWanted), c.ok) << c.name;
        bool sent = false;
        int edidReads = 0;
        for (const std::string& line : rig.traffic()) {
            sent = sent || line.find("51 84 03 60") != std::string::npos;
            // EDID reads are counted to show the bus is checked before the Get and again before
            // the Set.
            edidReads += line.starts_with("E A0");
        }
        EXPECT_EQ(sent, c.sends) << c.name;
        if (c.sends) {
            EXPECT_EQ(edidReads, 2) << c.name << ": the bus is checked again before the switch";
        }
        auto guard = rig.world().lock();
        EXPECT_EQ(rig.world().base().framebuffers[1].buses[0].monitor->vcp[3].current, c.after) << c.name;
        EXPECT_TRUE(rig.tidy());
    }

    Rig rig;
    // Taking the display offline before the fourth i2cRequest call, the second EDID check, must
    // stop the switch before any Set is sent.
    rig.world().beforeCall("i2cRequest", 4, [](sim::WorldModel& m) { m.find(kMonitor)->online = false; });
    EXPECT_FALSE(OVRequestMonitorInput(kMonitor, 0x0F, 0x11, kVcpWanted));
    for (const std::string& line : rig.traffic())
        EXPECT_EQ(line.find("51 84 03"), std::string::npos);
}

// One row of capability reading: the string the monitor holds, the bytes per chunk, how the
// simulated transfer ends, and the expected bytes, or none for failure.
struct CapsCase {
    const char* name;
    std::string text;
    int chunk;
    sim::CapabilityEnding ending;
    std::optional<std::string> expected;
};

// Returns exactly n letters cycling a to z, used to build capability strings of a given length.
std::string repeated(std::size_t n)
{
    std::string s;
    for (std::size_t i = 0; s.size() < n; ++i)
        s += char('a' + i % 26);
    return s;
}

TEST(MonitorCapabilities, Endings)
{
    using E = sim::CapabilityEnding;
    const std::string s = "(prot(monitor)vcp(10 12 60(0F 11) 62)mccs_ver(2.2))"; // 51 bytes
    // With a chunk of 32, the 51-byte string arrives as chunks of 32 and 19 bytes. The 32-byte
    // prefix fills one chunk exactly, so its ending arrives in a chunk of its own. Non-NUL bytes
    // after a NUL, or a string that never ends, fail the whole read.
    CapsCase cases[] = {
        {"empty chunk", s, 32, E::Empty, s},
        {"empty chunk after a full one", s.substr(0, 32), 32, E::Empty, s.substr(0, 32)},
        {"one byte per chunk", s, 1, E::Empty, s},
        {"NUL padding in the last chunk", s, 32, E::Nul, s},
        {"NUL padding in a chunk of its own", s.substr(0, 32), 32, E::Nul, s.substr(0, 32)},
        {"NUL chunk of one byte", s, 1, E::Nul, s},
        {"a NUL then other bytes", s, 32, E::Garbage, std::nullopt},
        {"a NUL chunk then other bytes", s.substr(0, 32), 32, E::Garbage, std::nullopt},
        {"empty string", "", 32, E::Empty, ""},
        {"only a NUL", "", 32, E::Nul, ""},
        {"endless string meets the deadline", s, 32, E::Endless, std::nullopt},
    };
    for (const CapsCase& c : cases) {
        Rig rig;
        rig.editMonitor([&](sim::SimMonitor& m) {
            m.capabilities = c.text;
            m.chunkSize = c.chunk;
            m.ending = c.ending;
        });
        std::uint16_t input = 0;
        auto data = OVCopyInputCapabilities(kMonitor, kVcpWanted, input);
        // On success the input out-parameter holds 0x0F, the simulated monitor's current input.
        ASSERT_EQ(data.has_value(), c.expected.has_value()) << c.name;
        if (data) {
            EXPECT_EQ(std::string(data->begin(), data->end()), *c.expected) << c.name;
            EXPECT_EQ(input, 0x0F);
        }
        EXPECT_TRUE(rig.tidy()) << c.name;
    }
}

TEST(MonitorCapabilities, DeadlineFromTheStart)
{
    Rig rig;
    rig.editMonitor([](sim::SimMonitor& m) { m.ending = sim::CapabilityEnding::Endless; });
    std::uint16_t input = 0;
    EXPECT_FALSE(OVCopyInputCapabilities(kMonitor, kVcpWanted, input));
    // Two Get exchanges of 60 ms, then chunks of 65 ms until 8 s have passed since the start.
    std::int64_t start = 120;
    // The deadline counts from the first caps request at 120 ms. The call gives up at 8 s or
    // within one 65 ms chunk after it, and leaves input at 0.
    EXPECT_GE(rig.clock().nowMs() - start, 8000);
    EXPECT_LT(rig.clock().nowMs() - start, 8000 + 65);
    EXPECT_EQ(input, 0);
}

TEST(MonitorCapabilities, SizeCap)
{
    // The cap counts the string before its terminating NUL, so NUL padding that crosses 4096
    // bytes does not fail a string that fits. 4096 bytes take more than 8 s of real chunks, so
    // time stands still here.
    using E = sim::CapabilityEnding;
    struct Case {
        int length;
        int chunk;
        E ending;
        bool ok;
    } cases[] = {
        {4096, 32, E::Empty, true},  {4097, 32, E::Empty, false}, {4095, 32, E::Empty, true},
        {4066, 30, E::Nul, true},    {4080, 30, E::Nul, true},    {4096, 30, E::Nul, true},
        {4096, 32, E::Nul, true},    {4097, 30, E::Nul, false},   {4097, 32, E::Nul, false},
        {4080, 30, E::Garbage, false},
    };
    for (const Case& c : cases) {
        Rig rig;
        // Freezing the clock keeps the 8 s deadline from cutting these long transfers, so only the
        // 4096-byte cap decides.
        rig.clock().freeze(true);
        rig.editMonitor([&](sim::SimMonitor& m) {
            m.capabilities = repeated(std::size_t(c.length));
            m.chunkSize = c.chunk;
            m.ending = c.ending;
            m.replyDelayMs = 0;
            m.capsReplyDelayMs = 0;
        });
        std::uint16_t input = 0;
        auto data = OVCopyInputCapabilities(kMonitor, kVcpWanted, input);
        // 4097 bytes fail however they end. 4096 bytes pass even when NUL padding runs past 4096,
        // but non-NUL bytes after the NUL still fail.
        ASSERT_EQ(data.has_value(), c.ok) << c.length << " bytes in chunks of " << c.chunk;
        if (data) {
            EXPECT_EQ(data->size(), std::size_t(c.length));
        }
    }
}

TEST(MonitorCapabilities, RetriesAndRefusals)
{
    struct Case {
        const char* name;
        std::function<void(sim::SimMonitor&)> change;
        bool ok;
    } cases[] = {
        {"wrong offset echoed once",
         [](sim::SimMonitor& m) { m.faults = {{MonitorTransaction::CapsReply, 2, FaultEffect::Offset, 0}}; }, true},
        {"wrong offset echoed every time",
         [](sim::SimMonitor& m) { m.faults = {{MonitorTransaction::CapsReply, 0, FaultEffect::Offset, 0}}; }, false},
        {"wrong opcode twice in a row",
         [](sim::SimMonitor& m) {
             // Bad replies on the second and third caps exchanges in a row fail the read, while a
             // single wrong offset is read again and recovered.
             m.faults = {{MonitorTransaction::CapsReply, 2, FaultEffect::Opcode, 0},
                         {MonitorTransaction::CapsReply, 3, FaultEffect::Opcode, 0}};
         },
         false},
        {"request NAKed once", [](sim::SimMonitor& m) { m.faults = {{MonitorTransaction::CapsRequest, 1, FaultEffect::Nak, 0}}; },
         true},
        {"reply cut to 5 bytes once",
         [](sim::SimMonitor& m) { m.faults = {{MonitorTransaction::CapsReply, 1, FaultEffect::Short, 5}}; }, true},
        {"slow chunks caught by the second try", [](sim::SimMonitor& m) { m.capsReplyDelayMs = 100; }, true},
        {"chunks slower than both tries", [](sim::SimMonitor& m) { m.capsReplyDelayMs = 130; }, false},
        {"stale bytes when read too early", [](sim::SimMonitor& m) {
             // Reads made before the delay has passed get stale bytes, yet the result must still
             // be the true string.
             m.capsReplyDelayMs = 100;
             m.staleWhenEarly = true;
         },
         true},
        {"input 0", [](sim::SimMonitor& m) { m.find(0x60)->current = 0; }, false},
        {"input above 255", [](sim::SimMonitor& m) { m.find(0x60)->current = 0x100; }, false},
        {"MCCS 3.0", [](sim::SimMonitor& m) { m.find(0xDF)->current = 0x0300; }, false},
        {"MCCS 2.0", [](sim::SimMonitor& m) { m.find(0xDF)->current = 0x0200; }, true},
        {"no version", [](sim::SimMonitor& m) { std::erase_if(m.vcp, [](auto& v) { return v.code == 0xDF; }); }, false},
    };
    for (const Case& c : cases) {
        Rig rig;
        rig.editMonitor(c.change);
        std::uint16_t input = 0;
        auto data = OVCopyInputCapabilities(kMonitor, kVcpWanted, input);
        // Before any transfer, an input of 0 or above 255, MCCS version 3.0 or a missing version
        // control fails, while version 2.0 succeeds.
        ASSERT_EQ(data.has_value(), c.ok) << c.name;
        if (data) {
            // Success means the exact capability string of the standard test monitor.
            EXPECT_EQ(std::string(data->begin(), data->end()), test::monitor().capabilities) << c.name;
        }
        EXPECT_TRUE(rig.tidy()) << c.name;
    }
}

TEST(MonitorCapabilities, ChunkTranscript)
{
    Rig rig;
    rig.editMonitor([](sim::SimMonitor& m) {
        // The 9-byte string in chunks of 4 is read at offsets 0, 4, 8 and 9, giving 4, 4, 1 and 0
        // bytes. The empty chunk ends it, and each exchange comes 65 ms after the previous one,
        // starting at 120.
        m.capabilities = "(vcp(10))";
        m.chunkSize = 4;
    });
    std::uint16_t input = 0;
    auto data = OVCopyInputCapabilities(kMonitor, kVcpWanted, input);
    ASSERT_TRUE(data);
    std::vector<std::string> caps;
    // Lines are kept from the first caps request (83 F3) on, leaving out the final close.
    for (const std::string& line : rig.lines())
        if ((!caps.empty() || line.find("83 F3") != std::string::npos) && !line.ends_with("close"))
            caps.push_back(line);
    EXPECT_EQ(caps, (std::vector<std::string> {
                        "120 W 6E 51 83 F3 00 00 4F",
                        "185 R 6F 6E 87 E3 00 00 28 76 63 70 17",
                        "185 W 6E 51 83 F3 00 04 4B",
                        "250 R 6F 6E 87 E3 00 04 28 31 30 29 5E",
                        "250 W 6E 51 83 F3 00 08 47",
                        "315 R 6F 6E 84 E3 00 08 29 78",
                        "315 W 6E 51 83 F3 00 09 46",
                        "380 R 6F 6E 83 E3 00 09 57",
                    }));
}

TEST(DefaultWorld, ExternalMonitorAnswers)
{
    // The default model is installed with a virtual hardware clock, and the world's clock follows
    // it, so simulated delays pass in virtual time.
    test::InstalledWorld installed(sim::World::defaultModel());
    ddc::VirtualHardwareClock clock;
    ddc::ScopedHardwareClock scope(clock);
    installed.world().setClock([&] { return clock.nowMs(); });

    double value = -1;
    // Display 2 of the default model answers DDC/CI with luminance 0.7, volume 0.3 and current
    // input 0x0F.
    ASSERT_TRUE(OVReadMonitorVCP(2, 0x10, kVcpWanted, value));
    EXPECT_DOUBLE_EQ(value, 0.7);
    ASSERT_TRUE(OVReadMonitorVCP(2, 0x62, kVcpWanted, value));
    EXPECT_DOUBLE_EQ(value, 0.3);
    std::uint16_t input = 0;
    auto caps = OVCopyInputCapabilities(2, kVcpWanted, input);
    ASSERT_TRUE(caps);
    EXPECT_EQ(input, 0x0F);
    std::string text(caps->begin(), caps->end());
    EXPECT_NE(text.find("60(0F 11 12)"), std::string::npos);
    ASSERT_TRUE(OVWriteMonitorVCP(2, 0x12, 0.6, kVcpWanted, value));
    EXPECT_DOUBLE_EQ(value, 0.6);
    // Display 1, the built-in panel, cannot have its bus opened.
    EXPECT_FALSE(OVOpenMonitorBus(1)) << "the built-in panel has no DDC/CI";
    // After all calls no framebuffer I2C request is left outstanding.
    EXPECT_EQ(installed.platform().framebufferI2C().outstanding(), 0u);
}

} // namespace
} // namespace vantile

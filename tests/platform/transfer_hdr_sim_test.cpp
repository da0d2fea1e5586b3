/*
 * Tests for the simulated per-channel transfer tables and the HDR switch, and for the world keys
 * that store them. readTables fills three buffers with -1 before reading, so a test can see which
 * entries a read wrote. Installs and HDR switches become writes in the world model. Copying the
 * model, giving each write a foreign owner and reporting all owners gone shows what survives:
 * application-scoped tables vanish, while a session-scoped HDR switch remains. Faults are injected
 * with failCall, and parse errors are checked by their message, which names the JSON path to the
 * fault.
 */
#include "platform/sim/sim_platform.h"
#include "platform/sim/world_json.h"

#include "support/worlds.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vantile {
namespace {

namespace sim = platform::sim;
using platform::kSuccess;

// Returns the parse error text, or an empty string when parsing succeeds. An input that wrongly
// parses gives an empty string, which contains no expected message, so that case fails.
std::string transferParseError(const std::string& json)
{
    try {
        sim::parseWorld(json);
    } catch (const sim::WorldFormatError& e) {
        return e.what();
    }
    return "";
}

struct Tables {
    std::vector<float> red, green, blue;
    std::uint32_t count = 0;
    std::int32_t status = -1;
};

Tables readTables(sim::SimPlatform& p, platform::DisplayID id, std::uint32_t capacity)
{
    Tables t;
    t.red.assign(capacity, -1);
    t.green.assign(capacity, -1);
    t.blue.assign(capacity, -1);
    // count receives the table's count, which can exceed capacity, as the readCount case shows.
    t.status = p.transferTables().read(id, capacity, t.red.data(), t.green.data(), t.blue.data(), &t.count);
    return t;
}

sim::WorldModel oneTransferDisplay()
{
    sim::SimDisplay d = test::display(1);
    d.modes = {test::mode(1, 100, 60, 100, 60, 60)};
    d.currentMode = 1;
    sim::WorldModel m;
    m.displays = {d};
    return m;
}

TEST(SimTransferTables, DefaultIsAStraightLineAndCalibrationsAreCurvesOrExactTables)
{
    test::InstalledWorld w(oneTransferDisplay());
    // By default each channel has 256 entries on a straight line, entry i = i/255. For example,
    // green[51] = 51/255 = 0.2.
    EXPECT_EQ(w.platform().transferTables().capacity(1), 256u);
    Tables t = readTables(w.platform(), 1, 256);
    ASSERT_EQ(t.status, kSuccess);
    EXPECT_EQ(t.count, 256u);
    EXPECT_EQ(t.red[0], 0.0f);
    EXPECT_EQ(t.green[51], 0.2f);
    EXPECT_EQ(t.blue[255], 1.0f);

    // A 5-entry table with per-channel exponents: red[2] = (2/4)^2 = 0.25 and blue[1] = (1/4)^0.5
    // = 0.5. Single entries override the curve, such as green[4] = 1.0001 and blue[0] = NaN.
    // Capacity is set apart from size.
    w.world().edit([](sim::WorldModel& m) {
        sim::SimTransfer& x = m.find(1)->transfer;
        x.size = 5;
        x.gamma = {2, 1, 0.5};
        x.entries = {{1, 4, 1.0001}, {2, 0, std::numeric_limits<double>::quiet_NaN()}};
        x.capacity = 8;
    });
    EXPECT_EQ(w.platform().transferTables().capacity(1), 8u);
    t = readTables(w.platform(), 1, 8);
    EXPECT_EQ(t.count, 5u);
    EXPECT_EQ(t.red[2], 0.25f);
    EXPECT_EQ(t.green[4], 1.0001f);
    EXPECT_TRUE(std::isnan(t.blue[0]));
    EXPECT_EQ(t.blue[1], 0.5f);
    // The -1 prefill past the table's five entries is left as it was.
    EXPECT_EQ(t.red[5], -1.0f) << "nothing beyond the table is written";

    // Less room than the table copies what fits; the count can be set on its own.
    t = readTables(w.platform(), 1, 3);
    EXPECT_EQ(t.count, 3u);
    // readCount sets the reported count on its own, here 9 against a capacity of 8.
    w.world().edit([](sim::WorldModel& m) { m.find(1)->transfer.readCount = 9; });
    EXPECT_EQ(readTables(w.platform(), 1, 8).count, 9u);
}

// Two installs by the same process leave a single write, the later one, so red[1] comes from high
// and reads 1. That write is application-scoped and shows at the current time, 100. Recorded calls
// keep their order.
TEST(SimTransferTables, InstallsAreApplicationWritesThatVanishWithTheirOwner)
{
    test::InstalledWorld w(oneTransferDisplay());
    std::int64_t now = 100;
    w.world().setClock([&now] { return now; });
    w.world().recordCalls(true);
    platform::TransferTables& tables = w.platform().transferTables();
    const float low[] = {0, 0.25f}, high[] = {0.5f, 1};
    ASSERT_EQ(tables.install(1, 2, low, low, high), kSuccess);
    ASSERT_EQ(tables.install(1, 2, high, low, low), kSuccess);
    Tables t = readTables(w.platform(), 1, 256);
    EXPECT_EQ(t.count, 2u);
    EXPECT_EQ(t.red[1], 1.0f);
    // The newer install replaced this process's earlier one.
    sim::WorldModel seen = w.world().model();
    ASSERT_EQ(seen.writes.size(), 1u);
    EXPECT_EQ(seen.writes[0].scope, sim::Scope::Application);
    EXPECT_EQ(seen.writes[0].showsAt, 100);
    EXPECT_EQ(w.world().calls(), (std::vector<std::string>{"transferInstall(1)", "transferInstall(1)",
                                                           "transferRead(1)"}));

    // As another process sees the world once this one has ended.
    for (sim::Write& x : seen.writes)
        x.owner = sim::Owner{424242, 1};
    auto other = sim::World::inMemory(seen);
    other->setLiveness([](const sim::Owner&) { return false; });
    sim::SimPlatform after(other);
    // With the owner gone, the display reads the default 256-entry table again.
    EXPECT_EQ(readTables(after, 1, 256).count, 256u);
}

// A one-entry table and an unknown display are refused, and the unknown display's capacity is 0.
// The injected value in failCall becomes the call's result: 1004 from install, 70000 as the
// capacity.
TEST(SimTransferTables, RefusalsHardwarePrecisionAndIgnoredInstalls)
{
    test::InstalledWorld w(oneTransferDisplay());
    platform::TransferTables& tables = w.platform().transferTables();
    const float v[] = {0.1f, 0.3f, 0.7f};
    EXPECT_EQ(tables.install(1, 1, v, v, v), platform::kIllegalArgument);
    EXPECT_EQ(tables.install(9, 3, v, v, v), platform::kIllegalArgument);
    EXPECT_EQ(readTables(w.platform(), 9, 4).status, platform::kIllegalArgument);
    EXPECT_EQ(tables.capacity(9), 0u);
    w.world().failCall("transferInstall", 1004, 1);
    EXPECT_EQ(tables.install(1, 3, v, v, v), 1004);
    w.world().failCall("transferCapacity", 70000, 1);
    EXPECT_EQ(tables.capacity(1), 70000u);

    // A quantum of 0.25 rounds each value to the nearest step: 0.1 becomes 0, 0.3 becomes 0.25 and
    // 0.7 (2.8 steps) becomes 0.75.
    w.world().edit([](sim::WorldModel& m) { m.find(1)->transfer.quantum = 0.25; });
    ASSERT_EQ(tables.install(1, 3, v, v, v), kSuccess);
    Tables t = readTables(w.platform(), 1, 3);
    EXPECT_EQ(t.red, (std::vector<float>{0.0f, 0.25f, 0.75f}));

    // An ignored install still reports success, while the table keeps its earlier values.
    w.world().edit([](sim::WorldModel& m) { m.find(1)->transfer.ignoresInstalls = true; });
    const float other[] = {1, 1, 1};
    ASSERT_EQ(tables.install(1, 3, other, other, other), kSuccess);
    EXPECT_EQ(readTables(w.platform(), 1, 256).red[2], 0.75f);
}

// Display 1 supports HDR with a 500 ms switch delay; display 2 has no HDR. A switch made at 1000
// still reads off at 1499 and on at 1500. Because the write is session-scoped, it survives its
// owner.
TEST(SimHDRSwitch, ASwitchShowsAfterItsDelayAndLastsTheLoginSession)
{
    sim::WorldModel m = oneTransferDisplay();
    m.displays[0].hdr = sim::SimHDR{};
    m.displays[0].hdr->switchDelayMs = 500;
    m.displays.push_back(test::display(2));
    test::InstalledWorld w(m);
    std::int64_t now = 1000;
    w.world().setClock([&now] { return now; });
    platform::HDRSwitch& hdr = w.platform().hdrSwitch();
    EXPECT_EQ(hdr.supportsHDR(1), 1);
    EXPECT_EQ(hdr.supportsHDR(2), 0);
    EXPECT_EQ(hdr.isHDREnabled(1), 0);
    // A display without HDR gives kInvalidOperation; an unknown display gives kIllegalArgument.
    EXPECT_EQ(hdr.setHDREnabled(2, true), platform::kInvalidOperation);
    EXPECT_EQ(hdr.setHDREnabled(9, true), platform::kIllegalArgument);
    ASSERT_EQ(hdr.setHDREnabled(1, true), kSuccess);
    now = 1499;
    EXPECT_EQ(hdr.isHDREnabled(1), 0);
    now = 1500;
    EXPECT_EQ(hdr.isHDREnabled(1), 1);

    sim::WorldModel seen = w.world().model();
    ASSERT_EQ(seen.writes.size(), 1u);
    EXPECT_EQ(seen.writes[0].scope, sim::Scope::Session);
    for (sim::Write& x : seen.writes)
        x.owner = sim::Owner{424242, 1};
    auto later = sim::World::inMemory(seen);
    later->setLiveness([](const sim::Owner&) { return false; });
    sim::SimPlatform after(later);
    EXPECT_EQ(after.hdrSwitch().isHDREnabled(1), 1);

    // answer replaces what isHDREnabled returns. Injected failures come back as the calls' return
    // codes.
    w.world().edit([](sim::WorldModel& model) { model.find(1)->hdr->answer = 7; });
    EXPECT_EQ(hdr.isHDREnabled(1), 7);
    w.world().failCall("hdrSetEnabled", 1001, 1);
    EXPECT_EQ(hdr.setHDREnabled(1, false), 1001);
    w.world().failCall("hdrSupports", 3, 1);
    EXPECT_EQ(hdr.supportsHDR(1), 3);
}

// Serializing, parsing and serializing again gives identical text. Exact curves read back through
// calibration(), an installed table and an HDR write survive, and a NaN entry, which plain JSON
// numbers cannot hold, comes back as NaN.
TEST(SimWorldKeys, TransferTablesAndHDRRoundTripCompactly)
{
    sim::WorldModel m = oneTransferDisplay();
    sim::SimTransfer& t = m.displays[0].transfer;
    t.size = 1024;
    t.gamma = {1.1, 1.0, 0.9};
    t.entries = {{1, 3, 1.0001}, {2, 4, std::numeric_limits<double>::quiet_NaN()}};
    t.capacity = 0;
    t.readCount = 1;
    t.quantum = 1.0 / 64;
    t.ignoresInstalls = true;
    m.displays[0].hdr = sim::SimHDR{true, true, 2, 600, true};
    sim::SimDisplay exact = test::display(2);
    exact.transfer.data = sim::TransferCurves{{0, 0.5f, 1}, {0, 0.25f, 1}, {0.125f, 0.5f, 0.875f}};
    m.displays.push_back(exact);
    sim::Write installed;
    installed.seq = 1;
    installed.display = 1;
    installed.transfer = sim::TransferCurves{std::vector<float>(256, 0.3f), std::vector<float>(256, 0.6f),
                                             std::vector<float>(256, 0.9f)};
    sim::Write switched;
    switched.seq = 2;
    switched.display = 1;
    switched.scope = sim::Scope::Session;
    switched.hdr = false;
    m.writes = {installed, switched};

    const std::string once = sim::serializeWorld(m);
    // Three tables of 256 floats in base64 take about 4 KB, not a list of decimals.
    EXPECT_LT(once.size(), 9000u);
    const sim::WorldModel back = sim::parseWorld(once);
    EXPECT_EQ(sim::serializeWorld(back), once);
    EXPECT_EQ(back.displays[1].transfer.calibration().blue, (std::vector<float>{0.125f, 0.5f, 0.875f}));
    EXPECT_EQ(back.writes[0].transfer, installed.transfer);
    EXPECT_EQ(back.writes[1].hdr, false);
    EXPECT_TRUE(back.displays[0].hdr->switchNeverShows);
    EXPECT_TRUE(std::isnan(back.displays[0].transfer.calibration().blue[4]));
    // A display without the keys keeps the default table and writes none.
    EXPECT_EQ(sim::serializeWorld(oneTransferDisplay()).find("transfer"), std::string::npos);
}

// Each malformed input must fail with a message that contains the path to the faulty key and what
// was expected there.
TEST(SimWorldKeys, TransferAndHDRFaultsAreNamedWithTheirPlace)
{
    struct Case {
        const char* json;
        const char* message;
    };
    // The last case is a write that sets both hdr and mode, which is refused.
    const Case cases[] = {
        {R"({"displays": [{"id": 1, "transfer": {"size": 1}}]})", "displays[0].transfer.size: expected 2 to 65536"},
        {R"({"displays": [{"id": 1, "transfer": {"gamma": 0}}]})", "displays[0].transfer.gamma: expected exponents"},
        {R"({"displays": [{"id": 1, "transfer": {"gamma": [1, 2]}}]})", "displays[0].transfer.gamma: expected a number"},
        {R"({"displays": [{"id": 1, "transfer": {"data": "AAAA"}}]})", "displays[0].transfer.data: expected three tables"},
        {R"({"displays": [{"id": 1, "transfer": {"data": "**"}}]})", "displays[0].transfer.data: expected base64"},
        {R"({"displays": [{"id": 1, "transfer": {"entries": [{"channel": "alpha", "index": 0, "value": 1}]}}]})",
         "displays[0].transfer.entries[0].channel: expected \"red\""},
        {R"({"displays": [{"id": 1, "transfer": {"size": 4, "entries": [{"channel": "red", "index": 4, "value": 1}]}}]})",
         "displays[0].transfer.entries[0].index: expected an index inside the table"},
        {R"({"displays": [{"id": 1, "transfer": {"quantum": -1}}]})", "displays[0].transfer.quantum: expected 0 or more"},
        {R"({"displays": [{"id": 1, "transfer": {"gama": 1}}]})", "displays[0].transfer: unknown key \"gama\""},
        {R"({"displays": [{"id": 1, "hdr": {"switchDelayMs": -5}}]})", "displays[0].hdr.switchDelayMs: expected 0 or more"},
        {R"({"displays": [{"id": 1, "hdr": {"on": true}}]})", "displays[0].hdr: unknown key \"on\""},
        {R"({"writes": [{"seq": 1, "display": 1, "scope": "session", "hdr": true, "mode": 1}]})",
         "writes[0]: a write changes exactly one setting"},
    };
    for (const Case& c : cases)
        EXPECT_NE(transferParseError(c.json).find(c.message), std::string::npos) << c.json << " gave " << transferParseError(c.json);
}

// The default model must contain at least one display whose HDR is supported.
TEST(SimWorldKeys, TheDefaultWorldHasAnHDRCapableDisplay)
{
    const sim::WorldModel m = sim::World::defaultModel();
    bool found = false;
    for (const sim::SimDisplay& d : m.displays)
        found = found || (d.hdr && d.hdr->supported);
    EXPECT_TRUE(found);
}

} // namespace
} // namespace vantile

/*
 * Tests for NativeHiDPIModes, which reads a simulated display's mode table through the platform's
 * private display calls. The tests check which table entries are kept and when the whole table is
 * rejected. They check how closely the table's current entry must match the running mode's rate,
 * that a missing library path or symbol name disables the table, and how active() finds the entry
 * in use. TableWorld installs one display with a 2× and a 1× mode at 120 Hz plus a table. Each
 * test calls table() or active() with the display's current mode reference.
 */
#include "display/native_modes.h"

#include "support/worlds.h"

#include <gtest/gtest.h>

namespace vantile {
namespace {

using test::entry;
using test::mode;
namespace sim = platform::sim;

// One-display world whose 1512 × 982 2× mode is current, with the given table entries and optional
// current entry number.
struct TableWorld : test::InstalledWorld {
    explicit TableWorld(std::vector<sim::TableEntry> entries, std::optional<std::int32_t> current = std::nullopt)
        : InstalledWorld(model(std::move(entries), current))
    {
    }

    // Static so a test can build the model, change it (such as its missing names) and install it
    // itself.
    static sim::WorldModel model(std::vector<sim::TableEntry> entries, std::optional<std::int32_t> current)
    {
        sim::SimDisplay d = test::display(1);
        d.modes = {mode(1, 1512, 982, 3024, 1964, 120), mode(2, 1512, 982, 1512, 982, 120)};
        d.currentMode = 1;
        d.table = sim::ModeTable{std::move(entries), current};
        sim::WorldModel m;
        m.displays = {d};
        return m;
    }

    // The display's current mode reference, the value table() and active() check the table
    // against.
    platform::ModeRef quartz() { return platform().displays().currentMode(1); }
};

// Entries numbered 0, 1 and 2 at their own indices: two 2× entries and one 1× entry, all at 120
// Hz.
std::vector<sim::TableEntry> basic()
{
    return {entry(0, 1512, 982, 2, 120), entry(1, 1680, 1092, 2, 120), entry(2, 1512, 982, 1, 120)};
}

TEST(ModeTable, ReadsEveryValidEntryAndTheCurrentOne)
{
    auto entries = basic();
    // The 1.5 scale entry goes in at index 1, so the check below only passes if it was dropped and
    // number 1 moved back into that slot.
    entries.insert(entries.begin() + 1, entry(7, 1600, 1000, 1.5f, 60)); // odd scale: skipped, not fatal
    entries.push_back(entry(8, 0, 1000, 2, 60));                         // no width: skipped
    TableWorld w(entries);
    auto table = NativeHiDPIModes::table(1, w.quartz());
    ASSERT_TRUE(table);
    ASSERT_EQ(table->entries.size(), 3u);
    EXPECT_EQ(table->entries[1].number, 1);
    EXPECT_EQ(table->entries[1].hz, 120);
    // No current number was set in the table, yet the result's current entry is number 0 at scale
    // 2.
    EXPECT_EQ(table->current.number, 0);
    EXPECT_EQ(table->current.scale, 2);
}

// Each case damages the table, a call or the display in a fresh world, and table() must then
// return nothing rather than a partial table.
TEST(ModeTable, RejectedTables)
{
    struct Case {
        const char* what;
        std::function<void(sim::World&)> setUp;
    } cases[] = {
        {"empty", [](sim::World& w) { w.edit([](sim::WorldModel& m) { m.find(1)->table->entries.clear(); }); }},
        {"over 16384 entries",
         [](sim::World& w) {
             w.edit([](sim::WorldModel& m) {
                 auto& e = m.find(1)->table->entries;
                 // The three basic entries plus numbers 3 through 16384 make 16385 entries, one
                 // past the limit the case name gives.
                 for (int i = 3; i <= 16384; ++i)
                     e.push_back(entry(i, 800, 600, 1, 60));
             });
         }},
        {"repeated number",
         [](sim::World& w) { w.edit([](sim::WorldModel& m) { m.find(1)->table->entries[2].number = 1; }); }},
        {"current call fails", [](sim::World& w) { w.failCall("tableCurrent", 1000); }},
        {"current number negative",
         [](sim::World& w) { w.edit([](sim::WorldModel& m) { m.find(1)->table->current = -1; }); }},
        {"current number unknown",
         [](sim::World& w) { w.edit([](sim::WorldModel& m) { m.find(1)->table->current = 9; }); }},
        {"current disagrees by 0.006 Hz",
         [](sim::World& w) { w.edit([](sim::WorldModel& m) {
             // The current entry claims 120.006 Hz against the 120 Hz mode, 0.006 Hz off, which
             // AgreementTolerance shows is too far.
             m.find(1)->table->current = 0;
             m.find(1)->table->entries[0].hz = 120.006;
         }); }},
        {"count changes between passes",
         [](sim::World& w) {
             // The hook runs before the second tableCount call, so the two passes over the table
             // see different counts.
             w.beforeCall("tableCount", 2,
                          [](sim::WorldModel& m) { m.find(1)->table->entries.push_back(entry(9, 800, 600, 1, 60)); });
         }},
        {"current changes between passes",
         [](sim::World& w) {
             w.beforeCall("tableCurrent", 2, [](sim::WorldModel& m) { m.find(1)->table->current = 2; });
         }},
        // A second pass whose current-number call fails must not pass on the first pass's value.
        {"second current call fails", [](sim::World& w) { w.failCall("tableCurrent", 1000, 2); }},
        {"display offline", [](sim::World& w) { w.edit([](sim::WorldModel& m) { m.find(1)->online = false; }); }},
    };
    for (const Case& c : cases) {
        TableWorld w(basic());
        // The mode reference is taken before the damage, so only the table read itself sees the
        // change.
        platform::ModeRef quartz = w.quartz();
        c.setUp(w.world());
        EXPECT_FALSE(NativeHiDPIModes::table(1, quartz)) << c.what;
    }
}

TEST(ModeTable, AgreementTolerance)
{
    // A current entry 0.004 Hz above or below the mode's 120 Hz agrees; 0.006 Hz above does not.
    for (auto [hz, agrees] : {std::pair{120.004, true}, std::pair{119.996, true}, std::pair{120.006, false}}) {
        auto entries = basic();
        entries[0].hz = hz;
        TableWorld w(entries, 0);
        EXPECT_EQ(bool(NativeHiDPIModes::table(1, w.quartz())), agrees) << hz;
    }
}

TEST(ModeTable, MissingPrivateNamesTurnTheTableOff)
{
    for (const char* name : {"/System/Library/PrivateFrameworks/SkyLight.framework/SkyLight",
                             "CGSGetNumberOfDisplayModes", "CGSGetDisplayModeDescriptionOfLength",
                             "CGSGetCurrentDisplayMode", "CGSConfigureDisplayMode"}) {
        // Each name in turn is made missing from the world before it is installed.
        sim::WorldModel m = TableWorld::model(basic(), std::nullopt);
        m.missing = {name};
        test::InstalledWorld w(m);
        // One missing name leaves no shared API, and table() then reports no table.
        EXPECT_FALSE(NativeHiDPIModes::API::shared()) << name;
        EXPECT_FALSE(NativeHiDPIModes::table(1, w.platform().displays().currentMode(1))) << name;
    }
}

// When the current number equals its index, active() reads just that entry.
TEST(ActiveEntry, FastPathReadsOneEntry)
{
    TableWorld w(basic());
    w.world().recordCalls(true);
    auto active = NativeHiDPIModes::active(1, w.quartz());
    ASSERT_TRUE(active);
    EXPECT_EQ(active->number, 0);
    auto calls = w.world().calls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "tableEntry(0)"), 1);
    // A prefix test (rfind at position 0) counts every call whose name starts with "tableEntry";
    // there must be exactly one.
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(), [](auto& c) { return c.rfind("tableEntry", 0) == 0; }), 1);
}

TEST(ActiveEntry, FallsBackToTheWholeTableWhenNotNumberedByIndex)
{
    auto entries = basic();
    // The current entry is renumbered 30 but stays at index 0, so a lookup by number at its index
    // cannot find it.
    entries[0].number = 30; // the current entry no longer sits at its own index
    TableWorld w(entries);
    auto active = NativeHiDPIModes::active(1, w.quartz());
    ASSERT_TRUE(active);
    // The entry is still found, through a read of the whole table.
    EXPECT_EQ(active->number, 30);
}

TEST(ActiveEntry, OneXModeAsksNothing)
{
    TableWorld w(basic());
    // The display's second listed mode is the 1× one.
    platform::ModeRef oneX = w.platform().displays().allModes(1, true)->at(1);
    w.world().recordCalls(true);
    // A 1× mode has no table entry, so active() returns nothing and must not make any call
    // starting with "table".
    EXPECT_FALSE(NativeHiDPIModes::active(1, oneX));
    for (const std::string& call : w.world().calls())
        EXPECT_EQ(call.rfind("table", 0), std::string::npos) << call;
    // A null mode reference also gives no entry.
    EXPECT_FALSE(NativeHiDPIModes::active(1, nullptr));
}

} // namespace
} // namespace vantile

/*
 * Tests reading and writing the built-in backlight against the simulated world. It covers which
 * displays and faults make a read fail, that the library and its names are looked up only once,
 * and how a write is confirmed by repeated reads with 45 ms waits. It also covers which targets
 * are refused or skipped, and how a device with few levels is still moved. Each case builds a
 * fresh Rig so faults and edits do not carry over, and count tallies recorded platform calls by
 * name prefix.
 */
#include "ddc/apple_backlight.h"

#include "ddc_rig.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vantile {
namespace {

namespace sim = platform::sim;

using namespace std::chrono_literals;
using ms = std::chrono::milliseconds;
using test::kMonitor;
using test::kPanel;
using test::Rig;

// Never asks to stop, so every write here runs to completion.
const OVAbortCallback kWanted = [] { return true; };

int count(const std::vector<std::string>& calls, const std::string& name)
{
    int n = 0;
    // Matching by prefix lets a call recorded with its arguments after the name still count.
    for (const std::string& c : calls)
        n += c.starts_with(name);
    return n;
}

TEST(AppleBacklight, Reads)
{
    struct Case {
        const char* name;
        platform::DisplayID display;
        std::function<void(Rig&)> setup;
        std::optional<double> value;
    } cases[] = {
        {"built-in panel", kPanel, [](Rig&) { }, 0.5},
        {"external of another vendor", kMonitor,
         [](Rig& r) { r.edit([](sim::WorldModel& m) { m.find(kMonitor)->backlight = sim::SimBacklight {}; }); },
         std::nullopt},
        {"external Apple display", kMonitor,
         [](Rig& r) {
             r.edit([](sim::WorldModel& m) {
                 // Only the vendor differs from the previous case, so 0x610 alone decides whether
                 // this external backlight is read.
                 m.find(kMonitor)->vendor = 0x610;
                 m.find(kMonitor)->backlight = sim::SimBacklight {};
                 m.find(kMonitor)->backlight->level = 0.25;
             });
         },
         0.25},
        {"panel offline", kPanel, [](Rig& r) { r.edit([](sim::WorldModel& m) { m.find(kPanel)->online = false; }); },
         std::nullopt},
        {"panel without a backlight", kPanel,
         [](Rig& r) { r.edit([](sim::WorldModel& m) { m.find(kPanel)->backlight.reset(); }); }, std::nullopt},
        {"status not 0", kPanel, [](Rig& r) { r.world().failCall("backlightGet", 5); }, std::nullopt},
        {"reads NaN", kPanel,
         [](Rig& r) { r.edit([](sim::WorldModel& m) { m.find(kPanel)->backlight->reads = std::nan(""); }); },
         std::nullopt},
        {"reads above 1", kPanel,
         [](Rig& r) { r.edit([](sim::WorldModel& m) { m.find(kPanel)->backlight->reads = 1.01; }); }, std::nullopt},
        {"reads below 0", kPanel,
         [](Rig& r) { r.edit([](sim::WorldModel& m) { m.find(kPanel)->backlight->reads = -0.01; }); }, std::nullopt},
        {"reads 1", kPanel, [](Rig& r) { r.edit([](sim::WorldModel& m) { m.find(kPanel)->backlight->reads = 1.0; }); },
         1.0},
        {"library missing", kPanel,
         [](Rig& r) {
             r.edit([](sim::WorldModel& m) { m.missing.insert(platform::BacklightService::kLibrary); });
         },
         std::nullopt},
        {"getter missing", kPanel,
         [](Rig& r) { r.edit([](sim::WorldModel& m) { m.missing.insert(platform::BacklightService::kGetName); }); },
         std::nullopt},
        {"setter missing", kPanel,
         [](Rig& r) { r.edit([](sim::WorldModel& m) { m.missing.insert(platform::BacklightService::kSetName); }); },
         std::nullopt},
    };
    for (const Case& c : cases) {
        Rig rig;
        c.setup(rig);
        double value = -1;
        bool ok = OVReadAppleBacklight(c.display, value);
        EXPECT_EQ(ok, c.value.has_value()) << c.name;
        if (ok && c.value) {
            EXPECT_FLOAT_EQ(float(value), float(*c.value)) << c.name;
        }
        // On failure the out value must stay at the -1 written before the call, so it cannot be
        // mistaken for a level.
        if (!ok) {
            EXPECT_EQ(value, -1) << c.name;
        }
    }
}

TEST(AppleBacklight, NamesAreLookedUpOncePerPlatform)
{
    Rig rig;
    rig.world().recordCalls(true);
    double value = 0;
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(OVReadAppleBacklight(kPanel, value));
    // Three reads open the library once and look up two names, not six; a missing setter also
    // fails a read, so both names are needed before any read.
    EXPECT_EQ(count(rig.world().calls(), "openLibrary"), 1);
    EXPECT_EQ(count(rig.world().calls(), "lookup"), 2);
}

TEST(AppleBacklight, ConfirmingReads)
{
    struct Case {
        int showsOnRead;
        bool ok;
        std::vector<ms> sleeps;
        int reads; // confirming reads made
    } cases[] = {
        {1, true, {}, 1},
        {2, true, {45ms}, 2},
        {3, true, {45ms, 45ms}, 3}, // about 90 ms of waiting
        {4, false, {45ms, 45ms}, 3},
        {0, false, {45ms, 45ms}, 3}, // never shows
    };
    // showsOnRead n makes the nth confirming read the first to show 0.8. A 45 ms sleep precedes
    // each read after the first, and three reads is the limit, so n of 4 or 0 fails after 90 ms.
    for (const Case& c : cases) {
        Rig rig;
        rig.edit([&](sim::WorldModel& m) { m.find(kPanel)->backlight->showsOnRead = c.showsOnRead; });
        rig.world().recordCalls(true);
        double confirmed = -1;
        EXPECT_EQ(OVWriteAppleBacklight(kPanel, 0.8, kWanted, confirmed), c.ok) << c.showsOnRead;
        // On failure confirmed holds the last value read, here the starting level 0.5, not the
        // requested 0.8.
        EXPECT_FLOAT_EQ(float(confirmed), c.ok ? 0.8f : 0.5f) << "the last value read";
        EXPECT_EQ(rig.clock().sleeps(), c.sleeps) << c.showsOnRead;
        EXPECT_EQ(count(rig.world().calls(), "backlightSet"), 1);
        // One read before the set plus the confirming reads: for example, 1 + 3 = 4 when
        // showsOnRead is 3.
        EXPECT_EQ(count(rig.world().calls(), "backlightGet"), 1 + c.reads) << c.showsOnRead;
    }
}

TEST(AppleBacklight, WriteCases)
{
    struct Case {
        const char* name;
        double value;
        std::function<void(Rig&)> setup;
        bool ok;
        int sets;
        double confirmed;
    } cases[] = {
        {"unchanged within 0.0001", 0.50009, [](Rig&) { }, true, 0, 0.5},
        {"just outside", 0.5002, [](Rig&) { }, true, 1, 0.5002},
        {"zero", 0.0, [](Rig&) { }, true, 1, 0.0},
        {"negative zero", -0.0, [](Rig&) { }, true, 1, 0.0},
        {"NaN", std::nan(""), [](Rig&) { }, false, 0, -1},
        {"above 1", 1.0001, [](Rig&) { }, false, 0, -1},
        {"below 0", -0.0001, [](Rig&) { }, false, 0, -1},
        {"first read fails", 0.8, [](Rig& r) { r.world().failCall("backlightGet", 7, 1); }, false, 0, -1},
        {"set fails", 0.8, [](Rig& r) { r.world().failCall("backlightSet", 7); }, false, 1, 0.5},
        {"a confirming read fails, the next confirms", 0.8,
         [](Rig& r) { r.world().failCall("backlightGet", 7, 2); }, true, 1, 0.8},
        {"shows within 0.02", 0.8,
         [](Rig& r) { r.edit([](sim::WorldModel& m) { m.find(kPanel)->backlight->reads = 0.79; }); }, true, 1, 0.79},
        {"shows beyond 0.02", 0.8,
         [](Rig& r) { r.edit([](sim::WorldModel& m) { m.find(kPanel)->backlight->reads = 0.77; }); }, false, 1, 0.77},
    };
    for (const Case& c : cases) {
        Rig rig;
        c.setup(rig);
        rig.world().recordCalls(true);
        double confirmed = -1;
        // The tolerance for unchanged is 0.0001. A target of 0.50009 sends no set and reports the
        // current 0.5, while 0.5002 is sent. NaN or out-of-range targets fail with no set and
        // leave confirmed at -1, as does a failing first read. A failing set leaves the 0.5 that
        // first read gave.
        EXPECT_EQ(OVWriteAppleBacklight(kPanel, c.value, kWanted, confirmed), c.ok) << c.name;
        // A confirming value within 0.02 of the target counts, so 0.79 passes for 0.8 and 0.77
        // does not; either way, confirmed reports what the panel showed.
        EXPECT_NEAR(confirmed, c.confirmed, 1e-6) << c.name;
        EXPECT_EQ(count(rig.world().calls(), "backlightSet"), c.sets) << c.name;
    }
}

TEST(AppleBacklight, ADeviceOfFewStepsMovesAtLeastOneStep)
{
    // A firmware backlight of 7 steps: a 5% step from either end would round back to where it is.
    struct Case {
        double from;
        double value;
        int sets;
        double confirmed;
    } cases[] = {
        {1.0, 0.95, 1, 6.0 / 7},     // Decrease from 100%
        {0.0, 0.05, 1, 1.0 / 7},     // Increase from 0%
        {4.0 / 7, 4.0 / 7 + 0.05, 1, 5.0 / 7},
        {4.0 / 7, 4.0 / 7 - 0.05, 1, 3.0 / 7},
        {4.0 / 7, 0.30, 1, 2.0 / 7}, // the nearest step where the value reaches one
        {4.0 / 7, 4.0 / 7 + 0.01, 0, 4.0 / 7}, // within what counts as the same: nothing is sent
        {1.0, 1.0, 0, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " to " + std::to_string(c.value));
        Rig rig;
        rig.edit([&](sim::WorldModel& m) {
            // With 7 levels each step is 1/7, about 0.143, so a 0.05 change is under half a step:
            // 0.95 × 7 = 6.65 rounds back to step 7, hence the expected 6/7.
            m.find(kPanel)->backlight->levels = 7;
            m.find(kPanel)->backlight->level = c.from;
        });
        rig.world().recordCalls(true);
        double confirmed = -1;
        // For 4/7 to 0.30, 0.30 × 7 = 2.1, so step 2 is the nearest and one set lands on 2/7.
        EXPECT_TRUE(OVWriteAppleBacklight(kPanel, c.value, kWanted, confirmed));
        EXPECT_NEAR(confirmed, c.confirmed, 1e-6);
        EXPECT_EQ(count(rig.world().calls(), "backlightSet"), c.sets);
    }
}

} // namespace
} // namespace vantile

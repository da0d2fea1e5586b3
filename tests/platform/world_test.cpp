/*
 * Checks the simulated world at two levels. The JSON parser must name each fault with the path
 * that leads to it and read integers exactly up to the edges of their range. Accepted values must
 * come back unchanged after a write and a read. The SimPlatform built on a world must answer about
 * modes, bounds, physical size and pending writes from the model, the world's clock and its
 * liveness hook. A last test shares one world file between two worlds; an unusable file fails the
 * calls that depend on it, gives its reason through takeRefusal and writes nothing to standard
 * error.
 */
#include "platform/desktop_words.h"
#include "platform/sim/sim_platform.h"
#include "platform/sim/world_json.h"

#include "support/temp_dir.h"
#include "support/worlds.h"

#include <gtest/gtest.h>

#include <limits>
#include <thread>

namespace vantile {
namespace {

namespace sim = platform::sim;
using test::display;
using test::mode;

// Returns the parser's message, or an empty string when the document is accepted; an empty result
// is how the callers tell an accepted case apart.
std::string worldParseError(const std::string& json)
{
    try {
        sim::parseWorld(json);
    } catch (const sim::WorldFormatError& e) {
        return e.what();
    }
    return "";
}

TEST(WorldFormat, FaultsAreNamedWithTheirPlace)
{
    // Pairs a document with a fragment that its error message must contain.
    struct Case {
        const char* json;
        const char* message;
    } cases[] = {
        {R"({"displayz": []})", "unknown key \"displayz\""},
        {R"({"displays": [{"id": 1, "modes": [{"id": 1, "width": 8, "height": 6, "hzz": 60}]}]})",
         "displays[0].modes[0]: unknown key \"hzz\""},
        {R"({"displays": [{"id": 1.5}]})", "displays[0].id: expected an integer in range"},
        {R"({"displays": [{"id": -1}]})", "displays[0].id: expected an integer in range"},
        {R"({"displays": [{"id": 1, "builtIn": "yes"}]})", "displays[0].builtIn: expected true or false"},
        {R"({"displays": [{"id": 1, "currentMode": 4}]})", "displays[0].currentMode: names no mode of this display"},
        {R"({"displays": [{"id": 1}, {"id": 1}]})", "displays[1]: display ids must be unique and not 0"},
        {R"({"displays": [{"id": 1, "uuid": "nope"}]})", "displays[0].uuid: expected a UUID"},
        {R"({"displays": [{"id": 1, "modeTable": {"entries": [{"number": 0, "width": 1}]}}]})",
         "displays[0].modeTable.entries[0]: missing key \"height\""},
        {R"({"displays": [{"id": 1, "profileName": {"data": "abc"}}]})",
         "displays[0].profileName.data: expected hexadecimal digits"},
        {R"({"writes": [{"seq": 1, "display": 1, "scope": "application", "mode": 1, "origin": [0, 0]}]})",
         "writes[0]: a write changes exactly one setting"},
        {R"({"displays": [{"id": 1, "physicalSize": [302, -1]}]})",
         "displays[0].physicalSize: expected [width, height], neither negative"},
        {R"({"displays": [{"id": 1, "physicalSize": [302]}]})", "displays[0].physicalSize: expected [width, height]"},
        {R"([])", "the top level must be an object"},
        {R"({"displays": [)", "not valid JSON at offset"},
    };
    // The fragment is matched as a substring, so both the path prefix and the quoted key must
    // appear; the second parse only supplies the failure text.
    for (const Case& c : cases)
        EXPECT_NE(worldParseError(c.json).find(c.message), std::string::npos) << c.json << " gave " << worldParseError(c.json);
}

TEST(WorldFormat, UnknownKeysBesideHeapDataAreRefusedWithoutLeakingTheValue)
{
    // Each object holds heap data (names, lists) besides the unknown key; the leak checker at
    // exit finds any half-built value left behind by the refusal.
    const std::string longName(64, 'n');
    struct Case {
        std::string json;
        const char* message;
    } cases[] = {
        {R"({"displays": [{"id": 1, "screenName": ")" + longName
             + R"(", "modes": [{"id": 1, "width": 8, "height": 6}], "colour": 1}]})",
         "displays[0]: unknown key \"colour\""},
        {R"({"displays": [{"id": 1, "screenName": ")" + longName + R"("}], "extra": 1})", "unknown key \"extra\""},
        {R"({"displays": [{"id": 1, "modeTable": {"entries": [{"number": 1, "width": 1, "height": 1}], "x": 1}}]})",
         "displays[0].modeTable: unknown key \"x\""},
        {R"({"framebuffers": [{"display": 1, "edid": {"data": "00ff"}, "buses": [{}], "x": 1}]})",
         "framebuffers[0]: unknown key \"x\""},
        {R"({"framebuffers": [{"buses": [{"monitor": {"capabilities": ")" + longName
             + R"(", "vcp": [{"code": 16, "max": 100, "current": 50}], "x": 1}}]}]})",
         "framebuffers[0].buses[0].monitor: unknown key \"x\""},
        {R"({"framebuffers": [{"buses": [{"transactionTypes": ")" + longName + R"(", "x": 1}]}]})",
         "framebuffers[0].buses[0]: unknown key \"x\""},
        {R"({"displays": [{"id": 1, "profileName": {"data": "00ff", "x": 1}}]})",
         "displays[0].profileName: unknown key \"x\""},
        {R"({"screens": [{"name": ")" + longName + R"(", "x": 1}]})", "screens[0]: unknown key \"x\""},
    };
    for (const Case& c : cases)
        EXPECT_NE(worldParseError(c.json).find(c.message), std::string::npos) << c.json << " gave " << worldParseError(c.json);
}

TEST(WorldFormat, IntegersAreReadExactlyUpToTheEdgesOfTheirRange)
{
    // Two refusals are kept apart: a value too large for 64 bits, and a value that is outside the
    // field's range or not a whole number.
    const char* beyond = "an integer beyond the 64-bit range";
    const char* range = "expected an integer in range";
    struct Case {
        const char* json;
        const char* refusal; // nullptr: accepted
    } cases[] = {
        {R"({"delayMs": 9223372036854775807})", nullptr},
        {R"({"delayMs": -9223372036854775808})", nullptr},
        {R"({"delayMs": 9223372036854775808})", beyond},  // 2^63 rounds to the edge of the range
        {R"({"delayMs": -9223372036854775809})", beyond}, // rounds to -2^63 through a double
        {R"({"delayMs": 1e300})", range},
        {R"({"delayMs": 9.3e18})", range},
        {R"({"delayMs": 1.0e3})", nullptr},
        {R"({"delayMs": 1.5})", range},
        {R"({"writes": [{"seq": 18446744073709551615, "display": 1, "scope": "session", "mode": 1}]})", beyond},
        {R"({"writes": [{"seq": -1, "display": 1, "scope": "session", "mode": 1}]})", range},
        {R"({"writes": [{"seq": 1, "display": 1, "scope": "session", "pid": 9223372036854775808, "mode": 1}]})",
         beyond},
        {R"({"writes": [{"seq": 1, "display": 1, "scope": "session", "showsAt": -9223372036854775809, "mode": 1}]})",
         beyond},
        {R"({"displays": [{"id": 4294967295, "screenName": "-9223372036854775809"}]})", nullptr},
        {R"({"displays": [{"id": 4294967296}]})", range},
    };
    // An accepted case must yield an empty message; a refused one must carry the expected
    // fragment.
    for (const Case& c : cases) {
        const std::string error = worldParseError(c.json);
        if (!c.refusal)
            EXPECT_EQ(error, "") << c.json;
        else
            EXPECT_NE(error.find(c.refusal), std::string::npos) << c.json << " gave " << error;
    }
    // The lowest int64 reaches the field unchanged, and 1.0e3 is read as the integer 1000 because
    // its value is whole.
    EXPECT_EQ(sim::parseWorld(R"({"delayMs": -9223372036854775808})").delayMs, std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(sim::parseWorld(R"({"delayMs": 1.0e3})").delayMs, 1000);

    // The edges survive being written and read again.
    sim::WorldModel m;
    m.delayMs = std::numeric_limits<std::int64_t>::max();
    sim::Write w;
    w.seq = 9007199254740993; // 2^53 + 1: no double holds it
    w.display = 1;
    w.mode = 1;
    // The pid is the lowest int64 and the start is 2^53 + 3, which no double holds, so a lossy
    // path would change one of them.
    w.owner = {std::numeric_limits<std::int64_t>::min(), 9007199254740995};
    m.writes.push_back(w);
    // Writing and reading back must return the same delay, seq and owner.
    sim::WorldModel back = sim::parseWorld(sim::serializeWorld(m));
    EXPECT_EQ(back.delayMs, m.delayMs);
    ASSERT_EQ(back.writes.size(), 1u);
    EXPECT_EQ(back.writes[0].seq, w.seq);
    EXPECT_EQ(back.writes[0].owner.pid, w.owner.pid);
    EXPECT_EQ(back.writes[0].owner.start, w.owner.start);
}

TEST(WorldFormat, ATableScaleMustBeAFiniteFloat)
{
    // Builds a one-entry mode table whose scale is the given literal, placed unquoted as a JSON
    // number.
    auto table = [](const char* scale) {
        return std::string(R"({"displays": [{"id": 1, "modeTable": {"entries": [{"number": 1, "width": 8, "height": 6, "scale": )")
            + scale + "}]}}]}";
    };
    // 1e39 and -1e39 lie beyond float's largest finite value, about 3.4028e38, and 1.7e308 lies
    // far beyond it, so each is refused with its full path.
    for (const char* refused : {"1e39", "-1e39", "1.7e308"})
        EXPECT_NE(worldParseError(table(refused)).find("displays[0].modeTable.entries[0].scale: expected a number that a float holds"),
                  std::string::npos)
            << refused << " gave " << worldParseError(table(refused));
    // 3.4e38 is just below the float maximum, so it is accepted and stored as the float 3.4e38f.
    sim::WorldModel m = sim::parseWorld(table("3.4e38"));
    EXPECT_EQ(m.displays[0].table->entries[0].scale, 3.4e38f);
    // What is accepted is written back unchanged.
    EXPECT_EQ(sim::serializeWorld(sim::parseWorld(sim::serializeWorld(m))), sim::serializeWorld(m));
}

TEST(SimDisplays, TheFirstModeOfARepeatedIdentifierIsCurrent)
{
    sim::SimDisplay a = display(1);
    // Two modes share identifier 10, and currentMode = 10 must resolve to the first one, the
    // 1920x1080 mode with flags 0x43.
    a.modes = {mode(10, 1920, 1080, 1920, 1080, 60, 0x43), mode(10, 1280, 720, 1280, 720, 60)};
    a.currentMode = 10;
    sim::WorldModel m;
    m.displays = {a};
    test::InstalledWorld w(m);
    platform::ModeRef current = w.platform().displays().currentMode(1);
    ASSERT_TRUE(current);
    EXPECT_EQ(current->width, 1920);
    EXPECT_EQ(current->ioFlags, 0x43u);
}

TEST(WorldFormat, DefaultWorldSurvivesARoundTrip)
{
    sim::WorldModel m = sim::World::defaultModel();
    // Adds a byte value, a session write with every optional field set and a nextSeq, so the round
    // trip covers more than the defaults.
    m.displays[0].profileName = platform::Bytes{0x00, 0xff};
    sim::Write moved;
    moved.seq = 7;
    moved.display = 2;
    moved.scope = sim::Scope::Session;
    moved.owner = {42, 99};
    moved.showsAt = 1000;
    moved.never = true;
    moved.origin = platform::Point{-5, 3};
    m.writes.push_back(moved);
    m.nextSeq = 8;
    std::string once = sim::serializeWorld(m);
    sim::WorldModel back = sim::parseWorld(once);
    // Writing the parsed model again must reproduce the first text exactly.
    EXPECT_EQ(sim::serializeWorld(back), once);
    EXPECT_EQ(back.nextSeq, 8u);
    EXPECT_EQ(back.displays[0].uuid, "4C1F0B52-6E3A-4D8B-9A41-2F7C9E1D0A01");
    EXPECT_EQ(back.displays[0].physicalSize, (platform::Size{302, 196}));
    EXPECT_EQ(back.displays[1].physicalSize, (platform::Size{597, 336}));
}

TEST(SimDisplays, PhysicalSizeAsReported)
{
    sim::WorldModel m;
    m.displays = {test::display(1), test::display(2)};
    m.displays[0].physicalSize = {596.7, 335.6};
    m.displays[1].origin = {100, 0};
    test::InstalledWorld installed(m);
    platform::DisplayServices& ds = installed.platform().displays();
    EXPECT_EQ(ds.screenSize(1), (platform::Size{596.7, 335.6}));
    EXPECT_EQ(ds.screenSize(2), platform::Size{}) << "a display that reports none";
    EXPECT_EQ(ds.screenSize(9), platform::Size{}) << "no such display";
}

TEST(SimDisplays, BoundsFollowModeRotationAndMirror)
{
    sim::SimDisplay a = display(1), b = display(2);
    a.modes = {mode(1, 1920, 1080, 1920, 1080, 60)};
    a.currentMode = 1;
    b.modes = a.modes;
    b.currentMode = 1;
    // B is rotated 90 degrees, so its 1920x1080 mode is laid out 1080 wide and 1920 high.
    b.origin = {1920, -200};
    b.rotation = 90;
    sim::WorldModel m;
    m.displays = {a, b};
    test::InstalledWorld w(m);
    platform::DisplayServices& ds = w.platform().displays();
    EXPECT_EQ(ds.bounds(2), (platform::Rect{1920, -200, 1080, 1920}));
    EXPECT_EQ(ds.mainDisplay(), 1u);
    EXPECT_TRUE(ds.isMain(1));

    // As a mirror of A, B takes A's origin (0, 0) in place of (1920, -200).
    w.world().edit([](sim::WorldModel& model) { model.find(2)->mirrorSource = 1; });
    EXPECT_EQ(ds.bounds(2).origin(), (platform::Point{0, 0}));
    EXPECT_EQ(ds.mirrorSource(2), 1u);
    EXPECT_TRUE(ds.isInMirrorSet(1));

    w.world().edit([](sim::WorldModel& model) { model.find(1)->enabled = false; });
    // Starts at 9 so the check proves the call wrote the count; with A disabled, only B is online.
    std::uint32_t count = 9;
    EXPECT_EQ(ds.onlineDisplays(0, nullptr, &count), 0);
    EXPECT_EQ(count, 1u);
    EXPECT_FALSE(ds.isOnline(1));
    EXPECT_EQ(ds.mirrorSource(2), 0u); // its source is gone
}

TEST(SimWrites, VisibleWhenShownAndOwned)
{
    sim::SimDisplay a = display(1);
    a.modes = {mode(1, 1920, 1080, 1920, 1080, 60), mode(2, 1280, 720, 1280, 720, 60)};
    a.currentMode = 1;
    sim::WorldModel m;
    m.displays = {a};
    test::InstalledWorld w(m);
    std::int64_t now = 1000;
    // The clock and the liveness function read the test's locals by reference, so changing now or
    // goneAlive changes what the next query sees.
    w.world().setClock([&now] { return now; });
    sim::Owner gone{999999, 1};
    bool goneAlive = true;
    // Only the gone owner is reported alive, and only while goneAlive holds; every other owner
    // reads as not running.
    w.world().setLiveness([&](const sim::Owner& o) { return o == gone && goneAlive; });

    // Builds a write to display 1 with the given sequence, scope, owner, show time and mode.
    auto write = [](std::uint64_t seq, sim::Scope scope, sim::Owner owner, std::int64_t at, std::int32_t modeID) {
        sim::Write x;
        x.seq = seq;
        x.display = 1;
        x.scope = scope;
        x.owner = owner;
        x.showsAt = at;
        x.mode = modeID;
        return x;
    };
    auto currentID = [&] { return w.platform().displays().currentMode(1)->ioModeID; };

    // An application-scoped write to mode 2, shown from 1500 and owned by a process the liveness
    // function controls.
    w.world().edit([&](sim::WorldModel& model) { model.writes.push_back(write(1, sim::Scope::Application, gone, 1500, 2)); });
    EXPECT_EQ(currentID(), 1); // not shown yet
    now = 1500;
    EXPECT_EQ(currentID(), 2);
    goneAlive = false;
    w.world().setLiveness([&](const sim::Owner& o) { return o == gone && goneAlive; });
    EXPECT_EQ(currentID(), 1); // its process ended

    w.world().edit([&](sim::WorldModel& model) {
        model.writes.push_back(write(2, sim::Scope::Session, gone, 1500, 2));
        sim::Write never = write(3, sim::Scope::Session, sim::World::self(), 0, 1);
        never.never = true;
        model.writes.push_back(never);
    });
    EXPECT_EQ(currentID(), 2); // session scope outlives its owner; a change that never shows stays hidden
}

TEST(SimWorldFile, SharedBetweenWorldsAndReportedWhenBroken)
{
    test::TempDir dir;
    std::string path = (dir / "world.json").string();
    test::writeFile(path, R"({"displays": [{"id": 1, "modes": [{"id": 1, "width": 800, "height": 600}], "currentMode": 1}]})");
    auto first = sim::World::openFile(path);
    auto second = sim::World::openFile(path);
    sim::SimPlatform one(first), two(second);
    EXPECT_EQ(two.displays().bounds(1).width, 800);
    // The first mode's width goes from 800 to 1024, which the other world must then report as the
    // width of the bounds.
    first->edit([](sim::WorldModel& m) { m.find(1)->origin = {0, 0}; m.find(1)->modes[0].width = 1024; });
    // The edit reaches the second world only through the file, so a short pause separates the
    // write from the read.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(two.displays().bounds(1).width, 1024);

    // A broken file is told by the calls that fail on it, in the reason their sentence carries;
    // nothing goes to standard error behind the sentence's back.
    test::writeFile(path, R"({"displays": [{"id": 1, "colour": 3}]})");
    // Standard error is captured from here to the end, so the last check can show that nothing was
    // printed.
    testing::internal::CaptureStderr();
    auto broken = sim::World::openFile(path);
    EXPECT_TRUE(broken->broken());
    sim::SimPlatform three(broken);
    std::uint32_t count = 0;
    // Clears any earlier refusal, so the next one read belongs to the call below.
    platform::takeRefusal();
    // The failing call leaves its reason, with the file path and the parser's message, for
    // takeRefusal.
    EXPECT_EQ(three.displays().onlineDisplays(0, nullptr, &count), platform::kFailure);
    EXPECT_EQ(platform::takeRefusal(),
              "the world file " + path + " is not usable: displays[0]: unknown key \"colour\"");

    // A file that does not exist also gives a broken world, with a reason that names the file.
    auto missing = sim::World::openFile((dir / "none.json").string());
    EXPECT_TRUE(missing->broken());
    EXPECT_NE(missing->brokenMessage().find("none.json cannot be read"), std::string::npos) << missing->brokenMessage();

    // A file that breaks while a process uses it fails its calls from then on, with the fault.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // The second world opened the file while it was valid; after the rewrite its calls fail too
    // and carry the same fault.
    EXPECT_EQ(two.displays().onlineDisplays(0, nullptr, &count), platform::kFailure);
    EXPECT_NE(platform::takeRefusal().find("unknown key \"colour\""), std::string::npos);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

} // namespace
} // namespace vantile

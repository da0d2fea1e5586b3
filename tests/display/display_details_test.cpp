/*
 * Exercises the reading of a display's EDID, its rotation choices and rotation requests, and
 * finding a display again by its key, each against a simulated world installed for the test. EDIDs
 * are built so that every block checksums, then altered a byte at a time so that they fail one
 * check. Worlds are edited mid-test to change info dictionaries, identifiers, missing functions
 * and failing calls, which shows which EDID source wins and when nothing is handed out.
 */
#include "display/display_details.h"
#include "display/display_state.h"
#include "display/rotation_panel.h"

#include "support/worlds.h"

#include <gtest/gtest.h>

namespace vantile {
namespace {

using test::display;
using test::InstalledWorld;
using test::mode;
namespace sim = platform::sim;
using platform::Bytes;

constexpr const char* kUuidA = "4C1F0B52-6E3A-4D8B-9A41-2F7C9E1D0A01";
constexpr const char* kUuidB = "9E8A7D21-3B4C-4F10-8C6E-5A2B1D3E4F02";

sim::SimDisplay simple(platform::DisplayID id, const char* uuid)
{
    sim::SimDisplay d = display(id, uuid);
    d.modes = {mode(1, 1920, 1080, 1920, 1080, 60)};
    d.currentMode = 1;
    // Displays sit side by side with one 1920 × 1080 mode each: id 1 at x 0, id 2 at x 1920.
    d.origin = {double(id - 1) * 1920, 0};
    return d;
}

sim::WorldModel twoDisplays()
{
    sim::WorldModel m;
    m.displays = {simple(1, kUuidA), simple(2, kUuidB)};
    return m;
}

// An EDID of `blocks` blocks, each summing to 0, with a seed byte so that two differ.
Bytes edidBytes(int blocks, std::uint8_t seed = 0x11)
{
    // Byte 126 holds the extension count, blocks - 1, and every block after the first starts with
    // 0x02. Byte 127 of each block is set to the negated sum of its other 127 bytes, so the block
    // adds up to 0 modulo 256.
    Bytes b(std::size_t(blocks) * 128, 0);
    const std::uint8_t header[8] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
    std::copy(std::begin(header), std::end(header), b.begin());
    b[8] = seed;
    b[126] = std::uint8_t(blocks - 1);
    for (int block = 0; block < blocks; ++block) {
        std::size_t base = std::size_t(block) * 128;
        if (block > 0)
            b[base] = 0x02;
        std::uint8_t sum = 0;
        for (std::size_t i = base; i < base + 127; ++i)
            sum = std::uint8_t(sum + b[i]);
        b[base + 127] = std::uint8_t(-sum);
    }
    return b;
}

QByteArray qbytes(const Bytes& b) { return QByteArray(reinterpret_cast<const char*>(b.data()), qsizetype(b.size())); }

// A display that is not listed records a failure and yields a default display, so the test can go
// on.
OvraDisplay listed(platform::DisplayID id)
{
    for (const OvraDisplay& d : DisplaySystem::list())
        if (d.id == id)
            return d;
    ADD_FAILURE() << "display " << id << " is not listed";
    return {};
}

void setInfo(InstalledWorld& w, platform::DisplayID id, std::map<std::string, platform::Value> info)
{
    // Replaces the whole info dictionary of the simulated display, so any key not given is gone.
    w.world().edit([&](sim::WorldModel& m) { m.find(id)->info = std::move(info); });
}

TEST(DisplayDetails, EDIDPassesOnlyTheStructuralCheck)
{
    Bytes twoBlocks = edidBytes(2);
    Bytes countSaysThree = twoBlocks;
    // Raising byte 126 by one is offset by lowering the checksum, so the count promises three
    // blocks where two are present.
    countSaysThree[126] = 2;
    countSaysThree[127] = std::uint8_t(countSaysThree[127] - 1); // first block still sums to 0
    Bytes badSecondBlock = twoBlocks;
    // Byte 200 lies in the second block, so only that block's sum breaks.
    badSecondBlock[200] ^= 0x01;
    Bytes badHeader = edidBytes(1);
    badHeader[0] = 0x01;
    // The checksum is lowered to match, so only the header is wrong.
    badHeader[127] = std::uint8_t(badHeader[127] - 1);
    Bytes shortOne = edidBytes(1);
    shortOne.pop_back();

    struct Case {
        const char* name;
        Bytes bytes;
        bool passes;
    } cases[] = {
        {"one block", edidBytes(1), true},
        {"two blocks, byte 126 = 1", twoBlocks, true},
        {"two blocks, byte 126 = 2", countSaysThree, false},
        {"second block checksum wrong", badSecondBlock, false},
        {"header wrong", badHeader, false},
        {"127 bytes", shortOne, false},
        {"empty", Bytes{}, false},
    };
    // One world and one listed display serve every case; each case only swaps the dictionary.
    InstalledWorld w(twoDisplays());
    OvraDisplay d = listed(1);
    for (const Case& c : cases) {
        setInfo(w, 1, {{"IODisplayEDID", c.bytes}});
        std::optional<QByteArray> got = DisplayDetails::edid(d);
        EXPECT_EQ(got.has_value(), c.passes) << c.name;
        if (c.passes && got) {
            EXPECT_EQ(*got, qbytes(c.bytes)) << c.name;
        }
    }
}

TEST(DisplayDetails, OriginalEDIDWinsAndOtherTypesAreSkipped)
{
    InstalledWorld w(twoDisplays());
    OvraDisplay d = listed(1);
    Bytes original = edidBytes(1, 0x21), current = edidBytes(1, 0x42);

    // A valid original EDID is returned before the current one.
    setInfo(w, 1, {{"IODisplayEDIDOriginal", original}, {"IODisplayEDID", current}});
    EXPECT_EQ(DisplayDetails::edid(d), qbytes(original));

    Bytes broken = original;
    broken[50] ^= 0xFF;
    setInfo(w, 1, {{"IODisplayEDIDOriginal", broken}, {"IODisplayEDID", current}});
    EXPECT_EQ(DisplayDetails::edid(d), qbytes(current)) << "an invalid original falls through";

    // A string and a number under the EDID keys are not data, so nothing is returned.
    setInfo(w, 1, {{"IODisplayEDIDOriginal", std::string("not data")}, {"IODisplayEDID", 5.0}});
    EXPECT_EQ(DisplayDetails::edid(d), std::nullopt);

    // Without a dictionary of its own the display's framebuffer EDID is the one.
    w.world().edit([&](sim::WorldModel& m) {
        m.find(1)->info.reset();
        sim::SimFramebuffer fb;
        fb.display = 1;
        fb.edid = current;
        m.framebuffers = {fb};
    });
    EXPECT_EQ(DisplayDetails::edid(d), qbytes(current));
}

TEST(DisplayDetails, NoEDIDWhenTheFunctionIsMissingOrTheDisplayChanged)
{
    Bytes valid = edidBytes(1);
    {
        sim::WorldModel m = twoDisplays();
        m.displays[0].info = std::map<std::string, platform::Value>{{"IODisplayEDID", valid}};
        // The dictionary function is reported missing, so the EDID placed in the dictionary cannot
        // be reached.
        m.missing = {"CoreDisplay_DisplayCreateInfoDictionary"};
        InstalledWorld w(m);
        EXPECT_EQ(DisplayDetails::edid(listed(1)), std::nullopt);
    }
    sim::WorldModel m = twoDisplays();
    m.displays[0].info = std::map<std::string, platform::Value>{{"IODisplayEDID", valid}};
    InstalledWorld w(m);
    OvraDisplay d = listed(1);
    // The display moves to identifier 7 after its dictionary was read, before the check that
    // it is still the same (the first snapshot lists twice: count, then fill).
    w.world().beforeCall("onlineDisplays", 3, [](sim::WorldModel& model) { model.find(1)->id = 7; });
    EXPECT_EQ(DisplayDetails::edid(d), std::nullopt);
    // Under the new identifier, found by its key, the EDID is handed out again.
    EXPECT_EQ(DisplayDetails::edid(d), qbytes(valid));
}

TEST(DisplayDetails, RotationChoices)
{
    const std::vector<int> all{0, 90, 180, 270};
    // Only the no-UUID case keeps all four angles. Mirroring either way, a panel that cannot
    // rotate, an inactive display, or a missing panel class, selector or library each leave no
    // choices.
    struct Case {
        const char* name;
        std::function<void(sim::WorldModel&)> change;
        std::vector<int> choices;
    } cases[] = {
        {"rotatable", [](sim::WorldModel&) {}, all},
        {"mirrors another", [](sim::WorldModel& m) { m.find(1)->mirrorSource = 2; }, {}},
        {"mirrored by another", [](sim::WorldModel& m) { m.find(2)->mirrorSource = 1; }, {}},
        {"panel cannot rotate it", [](sim::WorldModel& m) { m.find(1)->canRotate = false; }, {}},
        {"inactive", [](sim::WorldModel& m) { m.find(1)->active = false; }, {}},
        {"no UUID (session key)", [](sim::WorldModel& m) { m.find(1)->uuid.reset(); }, all},
        {"panel class missing", [](sim::WorldModel& m) { m.missing = {"MPDisplay"}; }, {}},
        {"a selector missing", [](sim::WorldModel& m) { m.missing = {"setOrientation:"}; }, {}},
        {"library missing",
         [](sim::WorldModel& m) { m.missing = {"/System/Library/PrivateFrameworks/MonitorPanel.framework/MonitorPanel"}; },
         {}},
    };
    for (const Case& c : cases) {
        // Each case starts from a fresh two-display world.
        sim::WorldModel m = twoDisplays();
        c.change(m);
        InstalledWorld w(m);
        EXPECT_EQ(DisplayDetails::rotationChoices(listed(1)), c.choices) << c.name;
    }
}

TEST(DisplayDetails, PanelCallsThatRaiseAnswerNo)
{
    for (const char* call : {"panelInit", "panelDisplayID", "panelCanRotate"}) {
        InstalledWorld w(twoDisplays());
        OvraDisplay d = listed(1);
        // The named call fails on its first use, so both the choices and a rotation request must
        // answer no.
        w.world().failCall(call, 1);
        EXPECT_TRUE(DisplayDetails::rotationChoices(d).empty()) << call;
        EXPECT_FALSE(OVRequestRotation(1, 90)) << call;
    }
    InstalledWorld w(twoDisplays());
    // When the set call fails, the request answers no and the rotation stays at 0.
    w.world().failCall("panelSetOrientation", 1);
    EXPECT_FALSE(OVRequestRotation(1, 90));
    EXPECT_EQ(w.platform().displays().rotation(1), 0.0);
}

TEST(DisplayDetails, RequestedRotationShowsAfterTheDelayAndOnlyRightAngles)
{
    sim::WorldModel m = twoDisplays();
    // A 400 ms delay under a test clock starting at 1000, so the rotation shows only once the
    // clock moves on.
    m.delayMs = 400;
    InstalledWorld w(m);
    std::int64_t clock = 1000;
    w.world().setClock([&] { return clock; });
    // Only right angles are accepted, so 45 is refused, as is display 9, which is not in the
    // world.
    EXPECT_FALSE(OVRequestRotation(1, 45));
    EXPECT_FALSE(OVRequestRotation(9, 90)) << "not online";
    ASSERT_TRUE(OVRequestRotation(1, 90));
    EXPECT_EQ(w.platform().displays().rotation(1), 0.0);
    clock += 400;
    EXPECT_EQ(w.platform().displays().rotation(1), 90.0);
    // At 90 degrees the bounds swap width and height, from 1920 × 1080 to 1080 × 1920.
    EXPECT_EQ(w.platform().displays().bounds(1), (platform::Rect{0, 0, 1080, 1920}));
}

TEST(DisplayDetails, LiveIDComparesTheDisplayKey)
{
    sim::WorldModel m = twoDisplays();
    // Display 3 has no UUID, so it is keyed by a session key.
    m.displays.push_back(simple(3, nullptr));
    InstalledWorld w(m);
    const QString sessionKey = listed(3).key;
    ASSERT_TRUE(sessionKey.startsWith("session-"));

    EXPECT_EQ(DisplayDetails::liveID(1, kUuidA), 1u);
    EXPECT_EQ(DisplayDetails::liveID(2, kUuidA), 1u) << "another identifier, found by UUID";
    // A UUID that no online display has finds nothing.
    EXPECT_EQ(DisplayDetails::liveID(1, "5A5A5A5A-0000-4000-8000-000000000001"), std::nullopt);

    // A display without UUID is found under its own identifier by its session key, is offered
    // rotation, and is not found again under a new identifier.
    EXPECT_EQ(DisplayDetails::liveID(3, sessionKey), 3u);
    EXPECT_EQ(DisplayDetails::liveID(1, sessionKey), std::nullopt) << "another display's session key";
    EXPECT_EQ(DisplayDetails::rotationChoices(listed(3)), (std::vector<int>{0, 90, 180, 270}));
    // Once display 3 becomes 4, its session key matches neither identifier.
    w.world().edit([](sim::WorldModel& model) { model.find(3)->id = 4; });
    EXPECT_EQ(DisplayDetails::liveID(3, sessionKey), std::nullopt);
    EXPECT_EQ(DisplayDetails::liveID(4, sessionKey), std::nullopt);

    // An offline display is not found, even by its own UUID.
    w.world().edit([](sim::WorldModel& model) { model.find(1)->online = false; });
    EXPECT_EQ(DisplayDetails::liveID(1, kUuidA), std::nullopt);
}

} // namespace
} // namespace vantile

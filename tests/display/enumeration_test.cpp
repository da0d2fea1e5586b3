/*
 * Checks how the display layer reads a simulated world: capturing a snapshot, listing displays
 * with their names, keys and modes, matching a chosen mode against the live list, and building
 * desktop frames. Each test builds a sim::WorldModel through worldOf and simpleEnumerated and
 * installs it with InstalledWorld for its own scope. It may hook the world's calls with
 * beforeCall, failCall or edit before it calls DisplayState::capture or DisplaySystem::list. Hooks
 * and edits act on the installed world, so every later capture or list sees them. enumeratedIds
 * reduces a mode list to its identifiers, so one comparison checks both order and deduplication.
 */
#include "display/display_state.h"

#include "display/display_failure.h"
#include "platform/desktop_words.h"
#include "support/worlds.h"

#include <gtest/gtest.h>

namespace vantile {
namespace {

using test::display;
using test::entry;
using test::InstalledWorld;
using test::mode;
namespace sim = platform::sim;

// Two fixed display UUIDs. FindByIdAndKey gives the second one to two displays, so a lookup by
// that key alone is ambiguous.
constexpr const char* kEnumerationUuidA = "4C1F0B52-6E3A-4D8B-9A41-2F7C9E1D0A01";
constexpr const char* kEnumerationUuidB = "9E8A7D21-3B4C-4F10-8C6E-5A2B1D3E4F02";

// Wraps the displays in a world whose other fields keep their defaults. Tests that need a screen
// table or missing functions set them on the result.
sim::WorldModel worldOf(std::vector<sim::SimDisplay> displays)
{
    sim::WorldModel m;
    m.displays = std::move(displays);
    return m;
}

// Builds a display with one 1920 x 1080 mode at 60 Hz, identifier 1, which is also current.
// Without a uuid the listing falls back to a session key, as NamesKeysAndFlags shows.
sim::SimDisplay simpleEnumerated(platform::DisplayID id, const char* uuid = nullptr)
{
    sim::SimDisplay d = display(id, uuid);
    d.modes = {mode(1, 1920, 1080, 1920, 1080, 60)};
    d.currentMode = 1;
    // Places displays side by side in identifier order: id 1 at x 0, id 2 at 1920, id 3 at 3840.
    d.origin = {double(id - 1) * 1920, 0};
    return d;
}

std::vector<std::int64_t> enumeratedIds(const std::vector<OvraMode>& modes)
{
    std::vector<std::int64_t> out;
    for (const OvraMode& m : modes)
        out.push_back(m.id);
    return out;
}

TEST(Snapshot, BufferCapacityGrowsWithTheCount)
{
    // 7 displays fit the first buffer of 8; with 8 it has room for 9; a list that grows
    // between the count and the fill is asked again with twice the room.
    struct Case {
        // Each case gives the displays present at the count, the displays added between the count
        // and the fill, and the expected onlineDisplays calls in order. The first call, with 0, is
        // the count.
        int displays;
        int growBy;
        std::vector<std::string> listCalls;
    } cases[] = {
        {7, 0, {"onlineDisplays(0)", "onlineDisplays(8)"}},
        {8, 0, {"onlineDisplays(0)", "onlineDisplays(9)"}},
        {2, 7, {"onlineDisplays(0)", "onlineDisplays(8)", "onlineDisplays(16)"}},
    };
    for (const Case& c : cases) {
        std::vector<sim::SimDisplay> displays;
        for (int i = 1; i <= c.displays; ++i)
            displays.push_back(simpleEnumerated(platform::DisplayID(i)));
        InstalledWorld w(worldOf(displays));
        // Runs before the second onlineDisplays call, the fill. In the third case it adds 7
        // displays numbered from 100, so 9 no longer fit the buffer of 8 sized from the count of
        // 2, and capture has to ask again with 16.
        w.world().beforeCall("onlineDisplays", 2, [&](sim::WorldModel& m) {
            for (int i = 0; i < c.growBy; ++i)
                m.displays.push_back(simpleEnumerated(platform::DisplayID(100 + i)));
        });
        // Recording starts only now, so the calls list holds just the calls made by capture.
        w.world().recordCalls(true);
        DisplayState state = DisplayState::capture();
        // Every display ends up as a panel, including those added mid-capture: 7, 8 and 9 panels.
        EXPECT_EQ(state.panels.size(), std::size_t(c.displays + c.growBy));
        std::vector<std::string> listCalls;
        for (const std::string& call : w.world().calls())
            if (call.rfind("onlineDisplays", 0) == 0)
                listCalls.push_back(call);
        EXPECT_EQ(listCalls, c.listCalls) << c.displays;
    }
}

TEST(Snapshot, FailuresCarryTheirSentences)
{
    InstalledWorld w(worldOf({simpleEnumerated(1)}));
    // Failing the first call, the count, gives the sentence with "count". The code appears because
    // no desktop reason was noted.
    w.world().failCall("onlineDisplays", 1001, 1);
    try {
        DisplayState::capture();
        FAIL();
    } catch (const DisplayFailure& e) {
        EXPECT_STREQ(e.what(), "The simulated world could not count online displays (error 1001).");
    }
    // Failing the second call, the fill, changes the verb to "read" and keeps the code form.
    w.world().failCall("onlineDisplays", 1000, 2);
    try {
        DisplayState::capture();
        FAIL();
    } catch (const DisplayFailure& e) {
        EXPECT_STREQ(e.what(), "The simulated world could not read online displays (error 1000).");
    }
}

TEST(Snapshot, TheDesktopsOwnReasonReplacesTheCode)
{
    InstalledWorld w(worldOf({simpleEnumerated(1)}));
    // The action is worded into the sentence after "could not".
    const QString action = QStringLiteral("apply the display change");
    // Returns the sentence of the failure that check throws for the code, or "no failure" when
    // check returns normally.
    auto sentence = [&](std::int32_t code) {
        try {
            DisplayFailure::check(code, action);
        } catch (const DisplayFailure& e) {
            return e.errorDescription();
        }
        return QStringLiteral("no failure");
    };
    // The next failure sentence uses this noted reason in place of the code, and then the reason
    // is dropped.
    platform::noteRefusal("Logical monitors overlap");
    EXPECT_EQ(sentence(1000), "The simulated world could not apply the display change (Logical monitors overlap).");
    // Taken with its answer: the next failure without a reason shows its code.
    EXPECT_EQ(sentence(1001), "The simulated world could not apply the display change (error 1001).");
    // A success takes a reason left behind, so that no later failure borrows it.
    platform::noteRefusal("stale");
    // Code 0 does not throw, and it clears the stale reason, so 1004 below shows its code.
    EXPECT_EQ(sentence(0), "no failure");
    EXPECT_EQ(sentence(1004), "The simulated world could not apply the display change (error 1004).");
    // The desktop's name is lower case here, while the sentences above start it with a capital.
    EXPECT_EQ(desktopName(), "the simulated world");
}

TEST(Snapshot, DisplayGoingOfflineBeforeItsTestIsLeftOut)
{
    InstalledWorld w(worldOf({simpleEnumerated(1), simpleEnumerated(2)}));
    // Before the first isOnline check, display 1 goes offline. It is already in the enumerated
    // list, yet capture leaves it out and keeps only display 2.
    w.world().beforeCall("isOnline", 1, [](sim::WorldModel& m) { m.find(1)->online = false; });
    DisplayState state = DisplayState::capture();
    ASSERT_EQ(state.panels.size(), 1u);
    EXPECT_EQ(state.panels[0].id, 2u);
}

TEST(Snapshot, FindByIdAndKey)
{
    // a alone has UUID A, while b and c share UUID B.
    sim::SimDisplay a = simpleEnumerated(1, kEnumerationUuidA), b = simpleEnumerated(2, kEnumerationUuidB), c = simpleEnumerated(3, kEnumerationUuidB);
    InstalledWorld w(worldOf({a, b, c}));
    DisplayState state = DisplayState::capture();
    EXPECT_EQ(state.find(1, kEnumerationUuidA)->id, 1u);
    EXPECT_EQ(state.find(9, kEnumerationUuidA)->id, 1u); // came back under another identifier
    EXPECT_EQ(state.find(2, kEnumerationUuidB)->id, 2u);
    EXPECT_EQ(state.find(9, kEnumerationUuidB), nullptr); // the key is shared: ambiguous
    // A matching identifier is not enough when the key differs: display 1's key is UUID A, not
    // this session key.
    EXPECT_EQ(state.find(1, "session-1-0-0-0"), nullptr);
}

TEST(Listing, NamesKeysAndFlags)
{
    sim::SimDisplay named = simpleEnumerated(1, kEnumerationUuidA);
    // A screen name takes precedence even for a built-in display.
    named.screenName = "Panel";
    named.builtIn = true;
    sim::SimDisplay profiled = simpleEnumerated(2, kEnumerationUuidB);
    // A profile name is used when there is no screen name and the display has a UUID.
    profiled.profileName = std::string("Profiled Monitor");
    sim::SimDisplay emptyProfile = simpleEnumerated(3, "11111111-2222-3333-4444-555555555555");
    // An empty profile name counts as none, so the built-in flag gives the generic built-in name.
    emptyProfile.profileName = std::string();
    emptyProfile.builtIn = true;
    sim::SimDisplay numberProfile = simpleEnumerated(4, "21111111-2222-3333-4444-555555555555");
    // A profile name that is a number is ignored. With no name and no built-in flag, the name
    // becomes "Display" followed by the identifier.
    numberProfile.profileName = 7.0;
    sim::SimDisplay noUuid = simpleEnumerated(5);
    // Without a UUID the key is built as session-id-vendor-model-serial, here session-5-4268-7-9,
    // and the profile name is not used.
    noUuid.vendor = 4268;
    noUuid.model = 7;
    noUuid.serial = 9;
    noUuid.profileName = std::string("unused without a UUID");
    InstalledWorld w(worldOf({named, profiled, emptyProfile, numberProfile, noUuid}));

    std::vector<OvraDisplay> list = DisplaySystem::list();
    ASSERT_EQ(list.size(), 5u);
    EXPECT_EQ(list[0].name, "Panel");
    EXPECT_TRUE(list[0].isMain);
    EXPECT_TRUE(list[0].builtIn);
    EXPECT_EQ(list[1].name, "Profiled Monitor");
    EXPECT_EQ(list[2].name, "Built-in display");
    EXPECT_EQ(list[3].name, "Display 4");
    EXPECT_EQ(list[4].name, "Display 5");
    EXPECT_EQ(list[4].key, "session-5-4268-7-9");
    EXPECT_FALSE(list[1].isMain);
}

TEST(Listing, ScreenTableLaterNumberWinsAndOddNumbersAreSkipped)
{
    sim::WorldModel m = worldOf({simpleEnumerated(1), simpleEnumerated(2)});
    // Only a non-negative number in range names a display, so the text "2", the empty entry, 1e30
    // and -1 are skipped. For number 1, "Again" comes later and replaces "First". Display 2 gets
    // no entry and falls back to "Display 2".
    m.screens = std::vector<platform::ScreenInfo>{
        {1.0, "First", {}},        {std::string("2"), "Text number", {}}, {std::monostate{}, "No number", {}},
        {1.0, "Again", {}},        {1e30, "Out of range", {}},            {-1.0, "Negative", {}}};
    InstalledWorld w(m);
    std::vector<OvraDisplay> list = DisplaySystem::list();
    EXPECT_EQ(list[0].name, "Again");
    EXPECT_EQ(list[1].name, "Display 2");
}

TEST(Listing, NamesAreShownWithoutControlCharacters)
{
    // An EDID's name field ends in a line feed; a desktop may hand on any bytes.
    sim::SimDisplay edid = simpleEnumerated(1, kEnumerationUuidA);
    // The trailing line feed is dropped.
    edid.screenName = "DELL U2720Q\n";
    sim::SimDisplay bytes = simpleEnumerated(2, kEnumerationUuidB);
    // The escape and delete characters are removed and the tab becomes a space, giving "Stu[2Jdio
    // 27".
    bytes.screenName = "Stu\x1b[2Jdio\t27\x7f";
    sim::SimDisplay onlyControls = simpleEnumerated(3, "11111111-2222-3333-4444-555555555555");
    // A screen name made only of control characters counts as absent, so the profile name is used,
    // itself stripped of its control characters.
    onlyControls.screenName = "\r\n";
    onlyControls.profileName = std::string("\x01Profiled\x02");
    InstalledWorld w(worldOf({edid, bytes, onlyControls}));
    std::vector<OvraDisplay> list = DisplaySystem::list();
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].name, "DELL U2720Q");
    EXPECT_EQ(list[1].name, "Stu[2Jdio 27");
    EXPECT_EQ(list[2].name, "Profiled") << "a name of control characters only is none";
}

TEST(Listing, DisplaysOfOneNameAreToldApartByTheirConnectors)
{
    sim::WorldModel m = worldOf({simpleEnumerated(1), simpleEnumerated(2), simpleEnumerated(3), simpleEnumerated(4)});
    // Two displays share "MetaVendor" and two share "Other", so each gets its connector in
    // parentheses. Display 4 has no connector and keeps the bare name.
    m.screens = std::vector<platform::ScreenInfo>{
        {1.0, "MetaVendor", "Meta-0"}, {2.0, "MetaVendor", "Meta-1"}, {3.0, "Other", "DP-3"}, {4.0, "Other", {}}};
    InstalledWorld w(m);
    std::vector<OvraDisplay> list = DisplaySystem::list();
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0].name, "MetaVendor (Meta-0)");
    EXPECT_EQ(list[1].name, "MetaVendor (Meta-1)");
    EXPECT_EQ(list[2].name, "Other (DP-3)");
    EXPECT_EQ(list[3].name, "Other") << "no connector to add";
}

TEST(Listing, ModeListBuilding)
{
    sim::SimDisplay d = display(1);
    d.modes = {
        mode(10, 1920, 1080, 1920, 1080, 60, 0x43),    // current but interlaced: still listed first
        mode(10, 1920, 1080, 1920, 1080, 60),          // same id: not listed twice
        mode(11, 1280, 720, 1280, 720, 60.0005),       // first of two within 0.001 Hz
        mode(12, 1280, 720, 1280, 720, 60),
        mode(13, 2560, 1440, 2560, 1440, 60, 0x7),     // default mode
        mode(14, 0, 0, 0, 0, 60),                      // no size: unusable
        mode(15, 3840, 2160, 3840, 2160, 30, 0x83),    // never shown
        mode(16, 1024, 768, 1024, 768, 60, 0x1),       // not safe
        mode(17, 800, 600, 800, 600, std::nan("")),    // no usable rate reads as 0
    };
    d.currentMode = 10;
    InstalledWorld w(worldOf({d}));
    OvraDisplay listed = DisplaySystem::list().at(0);
    // Four of nine entries remain, with the default mode 13 ahead of the current mode 10, and the
    // widths fall from 2560 to 800.
    EXPECT_EQ(enumeratedIds(listed.modes), (std::vector<std::int64_t>{13, 10, 11, 17}));
    // Mode 17's NaN rate shows as 0 Hz, and the mode stays in the list.
    EXPECT_EQ(listed.modes.back().hz, 0);
    // The default width comes from mode 13.
    EXPECT_EQ(listed.defaultLogicalWidth, 2560);
    ASSERT_TRUE(listed.current);
    EXPECT_EQ(listed.current->id, 10);
}

TEST(Listing, ModeListOfAnUnreadableListStillHasTheCurrentMode)
{
    sim::SimDisplay d = simpleEnumerated(1);
    InstalledWorld w(worldOf({d}));
    // Reading the full mode list fails, yet the listing still holds the current mode, id 1, and
    // has no default width.
    w.world().failCall("allModes", 1);
    OvraDisplay listed = DisplaySystem::list().at(0);
    EXPECT_EQ(enumeratedIds(listed.modes), (std::vector<std::int64_t>{1}));
    EXPECT_FALSE(listed.defaultLogicalWidth);
}

// Builds a HiDPI panel with two public modes whose pixels are twice their logical size, 1512 x 982
// current, and a mode table that supplies supplemental modes.
sim::SimDisplay hidpiPanel()
{
    sim::SimDisplay d = display(1, kEnumerationUuidA);
    d.modes = {mode(1, 1512, 982, 3024, 1964, 120), mode(2, 1800, 1169, 3600, 2338, 120)};
    d.currentMode = 1;
    // Each entry gives a number, logical width and height, scale and rate, with an optional flag
    // word.
    d.table = sim::ModeTable{{entry(0, 1512, 982, 2, 120), entry(1, 1800, 1169, 2, 120), entry(2, 1680, 1092, 2, 120),
                              entry(3, 1920, 1247, 2, 120, 0x83), entry(4, 2048, 1330, 1, 120),
                              entry(5, 1280, 831, 2, 120, 0x200001)},
                             std::nullopt};
    return d;
}

TEST(Listing, SupplementalModesComeOnlyFromTheTableForIndependentDisplays)
{
    sim::SimDisplay other = simpleEnumerated(2, kEnumerationUuidB);
    // Display 2 is an ordinary display beside the panel, so the panel is independent.
    InstalledWorld w(worldOf({hidpiPanel(), other}));
    OvraDisplay panel = DisplaySystem::list().at(0);
    // 1800 and 1512 exist publicly; 1920 is never shown; 2048 is 1x; 1680 and 1280 are added.
    EXPECT_EQ(enumeratedIds(panel.modes), (std::vector<std::int64_t>{2, kSupplementalModeBase + 2, 1, kSupplementalModeBase + 5}));
    EXPECT_EQ(panel.modes[1].nativeNumber, 2);
    // The pixel width is the logical width times the scale: 1680 x 2 = 3360.
    EXPECT_EQ(panel.modes[1].pixelWidth, 3360);

    // Once the panel mirrors display 2 it is no longer independent, and only its two public modes
    // remain.
    w.world().edit([](sim::WorldModel& m) { m.find(1)->mirrorSource = 2; });
    EXPECT_EQ(enumeratedIds(DisplaySystem::list().at(0).modes), (std::vector<std::int64_t>{2, 1}));
}

TEST(Listing, CurrentSupplementalModeIsReadFromTheTable)
{
    sim::SimDisplay d = hidpiPanel();
    // nativeMode 2 matches table entry number 2, 1680 x 1092, which has no public mode, so the
    // current mode is read from the table.
    d.nativeMode = 2;
    InstalledWorld w(worldOf({d}));
    OvraDisplay panel = DisplaySystem::list().at(0);
    ASSERT_TRUE(panel.current);
    EXPECT_EQ(panel.current->id, kSupplementalModeBase + 2);
    EXPECT_EQ(panel.current->nativeNumber, 2);
    EXPECT_EQ(panel.modes.front().id, 2); // 1800 first by the mode order
    // The current mode appears once in the list and is not added a second time.
    EXPECT_EQ(std::count(panel.modes.begin(), panel.modes.end(), *panel.current), 1);
    // The bounds take the logical size of the supplemental mode.
    EXPECT_EQ(panel.bounds, (Rect{0, 0, 1680, 1092}));
}

TEST(ResolveMode, OrdinaryModes)
{
    sim::SimDisplay d = display(1);
    d.modes = {mode(1, 1920, 1080, 1920, 1080, 60), mode(2, 1280, 720, 1280, 720, 60),
               mode(3, 1280, 720, 1280, 720, 60.0004), mode(4, 1024, 768, 1024, 768, 60)};
    d.currentMode = 1;
    InstalledWorld w(worldOf({d}));
    DisplayState state = DisplayState::capture();
    // Modes are resolved against this snapshot's panel, and quartzMode holds the matched mode.
    const Panel& p = state.panels[0];

    EXPECT_EQ((*p.resolveMode({1, 1920, 1080, 1920, 1080, 60, {}}).quartzMode())->ioModeID, 1);
    // Identifier 3 is kept even though mode 2 has the same sizes at nearly the same rate.
    EXPECT_EQ((*p.resolveMode({3, 1280, 720, 1280, 720, 60, {}}).quartzMode())->ioModeID, 3);
    // An identifier that changed: the first mode of the same sizes and rate.
    EXPECT_EQ((*p.resolveMode({99, 1280, 720, 1280, 720, 60, {}}).quartzMode())->ioModeID, 2);
    try {
        // Identifier 4 exists, but at 60 Hz, not 75, so no mode matches and resolving throws.
        p.resolveMode({4, 1024, 768, 1024, 768, 75, {}});
        FAIL();
    } catch (const DisplayFailure& e) {
        EXPECT_STREQ(e.what(), "The selected resolution or refresh rate is no longer available.");
    }
}

TEST(ResolveMode, SupplementalModes)
{
    InstalledWorld w(worldOf({hidpiPanel()}));
    // Each resolve captures afresh, so it sees any world edits made between calls.
    auto resolve = [](OvraMode target) { return DisplayState::capture().panels[0].resolveMode(target); };
    // The fields in order are identifier, logical width and height, pixel width and height, rate,
    // and table number.
    OvraMode m1680{kSupplementalModeBase + 2, 1680, 1092, 3360, 2184, 120, 2};
    EXPECT_EQ(*resolve(m1680).nativeNumber(), 2);

    // Renumbered, still unique by size and rate.
    w.world().edit([](sim::WorldModel& m) { m.find(1)->table->entries[2].number = 42; });
    // Number 2 is gone, and the only entry of 1680 x 1092 at 120 Hz is now number 42, so 42 is
    // returned.
    EXPECT_EQ(*resolve(m1680).nativeNumber(), 42);

    // Two matches of the new timing: ambiguous.
    w.world().edit([](sim::WorldModel& m) { m.find(1)->table->entries.push_back(entry(43, 1680, 1092, 2, 120)); });
    try {
        resolve(m1680);
        FAIL();
    } catch (const DisplayFailure& e) {
        EXPECT_STREQ(e.what(), "The supplemental display timing changed. Choose it again.");
    }

    // An identifier that does not belong to its number is refused before the table is read.
    OvraMode inconsistent = m1680;
    // Identifier 2 is not kSupplementalModeBase plus number 2, so the mode is refused.
    inconsistent.id = 2;
    try {
        resolve(inconsistent);
        FAIL();
    } catch (const DisplayFailure& e) {
        EXPECT_STREQ(e.what(), "The supplemental display mode is no longer available.");
    }
}

TEST(ResolveMode, SupplementalModeWithoutThePrivateFunctions)
{
    sim::WorldModel m = worldOf({hidpiPanel()});
    // The world lacks this private function, so supplemental modes are neither listed nor
    // resolvable.
    m.missing = {"CGSConfigureDisplayMode"};
    InstalledWorld w(m);
    DisplayState state = DisplayState::capture();
    EXPECT_TRUE(DisplaySystem::list().at(0).modes.size() == 2);
    try {
        state.panels[0].resolveMode({kSupplementalModeBase + 2, 1680, 1092, 3360, 2184, 120, 2});
        FAIL();
    } catch (const DisplayFailure& e) {
        EXPECT_STREQ(e.what(), "The supplemental display mode is no longer available.");
    }
}

TEST(DesktopFrames, IndependentDisplaysWithFrames)
{
    // a and b are independent and have modes. c mirrors display 1. d is built by display() without
    // the modes that simpleEnumerated adds.
    sim::SimDisplay a = simpleEnumerated(1), b = simpleEnumerated(2), c = simpleEnumerated(3), d = display(4);
    c.mirrorSource = 1;
    InstalledWorld w(worldOf({a, b, c, d}));
    DisplayState state = DisplayState::capture();
    // desktopFrames is indexed by display identifier. Only two displays get frames, and display
    // 2's frame sits at 1920, 0.
    auto frames = state.desktopFrames();
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[2], (Rect{1920, 0, 1920, 1080}));
    EXPECT_EQ(state.mainID, 1u);
    EXPECT_EQ(state.panels[2].bounds.origin(), (Point{0, 0})); // a mirror shares its source's origin
    // Listed entry 1 maps back to connected display 2.
    EXPECT_EQ(DisplaySystem::connectedID(DisplaySystem::list().at(1)), 2u);
}

} // namespace
} // namespace vantile

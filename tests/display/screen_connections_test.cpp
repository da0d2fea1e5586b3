/*
 * Tests ScreenConnections against a simulated display world. It covers which displays may be
 * switched off, how disconnect keeps one restorable record per switched-off display, and how
 * reconnect uses that record up. It also checks that configuration failures leave the records as
 * they were, and that reconcile drops a record when the display stays listed past a grace period
 * or when another display takes its identifier. Each test builds a Fixture, whose members are
 * constructed in declaration order: the virtual scheduler and the installed world exist before
 * ScreenConnections is constructed.
 */
#include "display/screen_connections.h"

#include "async/virtual_scheduler.h"
#include "display/display_state.h"

#include "support/failure.h"
#include "support/worlds.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace vantile {
namespace {

using namespace std::chrono_literals;
using test::display;
using test::InstalledWorld;
using test::mode;
namespace sim = platform::sim;

// Fixed keys for the simulated displays; one test compares a record's key with the second one.
constexpr const char* kConnectionsUuidA = "4C1F0B52-6E3A-4D8B-9A41-2F7C9E1D0A01";
constexpr const char* kConnectionsUuidB = "9E8A7D21-3B4C-4F10-8C6E-5A2B1D3E4F02";
constexpr const char* kUuidC = "1D2C3B4A-5F6E-4D7C-8B9A-0A1B2C3D4E03";

// Lays displays out in a row by identifier: origin x is (id - 1) * 1920, so id 1 sits at 0, id 2
// at 1920 and id 3 at 3840. Each has one mode with identifier 1, which is also the current mode.
sim::SimDisplay simpleConnected(platform::DisplayID id, const char* uuid, bool builtIn = false)
{
    sim::SimDisplay d = display(id, uuid);
    d.builtIn = builtIn;
    d.modes = {mode(1, 1920, 1080, 1920, 1080, 60)};
    d.currentMode = 1;
    d.origin = {double(id - 1) * 1920, 0};
    return d;
}

// A built-in panel and an external monitor.
sim::WorldModel panelAndMonitor()
{
    sim::WorldModel m;
    // Identifier 1 is the built-in panel and 2 the external monitor; most tests act on 2.
    m.displays = {simpleConnected(1, kConnectionsUuidA, true), simpleConnected(2, kConnectionsUuidB)};
    return m;
}

// Linear search by identifier. The result points into the given list, so that list must outlive
// the pointer.
const OvraDisplay* find(const std::vector<OvraDisplay>& list, platform::DisplayID id)
{
    auto it = std::find_if(list.begin(), list.end(), [id](const OvraDisplay& d) { return d.id == id; });
    return it == list.end() ? nullptr : &*it;
}

// The temporary list lives until the end of this full expression, so comparing the pointer with
// nullptr here is valid; the pointer must not be kept.
bool isListed(platform::DisplayID id) { return find(DisplaySystem::list(), id) != nullptr; }

using test::failureOf;

// The switched-off monitor (and its setting) moves to identifier 9; another monitor gets 2.
void anotherDisplayTakesIdentifier2(sim::WorldModel& m)
{
    // The writes move together with the display, so the switched-off state follows the old monitor
    // to 9 instead of sticking to identifier 2.
    m.find(2)->id = 9;
    for (sim::Write& w : m.writes)
        w.display = w.display == 2 ? 9 : w.display;
    m.displays.push_back(simpleConnected(2, kUuidC));
}

// Destruction runs in reverse order, so ScreenConnections goes first and the scheduler scope ends
// before the scheduler itself.
struct Fixture {
    async::VirtualScheduler scheduler;
    async::ScopedScheduler useScheduler{scheduler};
    InstalledWorld w;
    ScreenConnections connections;

    explicit Fixture(sim::WorldModel model = panelAndMonitor()) : w(std::move(model)) { }

    OvraDisplay get(platform::DisplayID id)
    {
        std::vector<OvraDisplay> list = DisplaySystem::list();
        const OvraDisplay* d = find(list, id);
        // EXPECT rather than ASSERT lets the test go on; a missing display yields a
        // default-constructed OvraDisplay.
        EXPECT_TRUE(d) << "display " << id << " is not listed";
        return d ? *d : OvraDisplay{};
    }
    int switches()
    {
        // rfind with position 0 is a prefix test. Only calls made after recordCalls(true) appear
        // here.
        std::vector<std::string> calls = w.world().calls();
        return int(std::count_if(calls.begin(), calls.end(),
                                 [](const std::string& c) { return c.rfind("configureEnabled", 0) == 0; }));
    }
};

TEST(ScreenConnections, CanDisconnectRules)
{
    // virtualIDs and physical are the third and fourth arguments of canDisconnect. The cases show
    // that the built-in panel may go only when the monitor is listed as physical. A third built-in
    // display allows disconnecting 2 even when the panel is asleep.
    struct Case {
        const char* name;
        platform::DisplayID target;
        std::function<void(sim::WorldModel&)> change;
        std::set<platform::DisplayID> virtualIDs;
        std::set<platform::DisplayID> physical;
        bool allowed;
    } cases[] = {
        {"monitor, the panel stays", 2, [](sim::WorldModel&) {}, {}, {}, true},
        {"panel, the monitor has no physical brightness", 1, [](sim::WorldModel&) {}, {}, {}, false},
        {"panel, the monitor has DDC brightness", 1, [](sim::WorldModel&) {}, {}, {2}, true},
        {"single display", 2, [](sim::WorldModel& m) { m.displays.erase(m.displays.begin()); }, {}, {}, false},
        {"the display mirrors", 2, [](sim::WorldModel& m) { m.find(2)->mirrorSource = 1; }, {}, {}, false},
        {"the display is mirrored", 2, [](sim::WorldModel& m) { m.find(1)->mirrorSource = 2; }, {}, {}, false},
        {"the display is a virtual screen", 2, [](sim::WorldModel&) {}, {2}, {}, false},
        {"the other is a virtual screen", 2, [](sim::WorldModel&) {}, {1}, {}, false},
        {"the other is asleep", 2, [](sim::WorldModel& m) { m.find(1)->active = false; }, {}, {}, false},
        {"a third display keeps control",
         2,
         [](sim::WorldModel& m) {
             m.find(1)->active = false;
             m.displays.push_back(simpleConnected(3, kUuidC, true));
         },
         {},
         {},
         true},
        {"no switching function", 2, [](sim::WorldModel& m) { m.missing = {"CGSConfigureDisplayEnabled"}; }, {}, {}, false},
    };
    // The change is applied to the model before the Fixture installs it, so every case starts from
    // a fresh world.
    for (const Case& c : cases) {
        sim::WorldModel m = panelAndMonitor();
        c.change(m);
        Fixture f(m);
        std::vector<OvraDisplay> screens = DisplaySystem::list();
        const OvraDisplay* target = find(screens, c.target);
        ASSERT_TRUE(target) << c.name;
        EXPECT_EQ(f.connections.canDisconnect(*target, screens, c.virtualIDs, c.physical), c.allowed) << c.name;
    }
}

TEST(ScreenConnections, DisconnectingTwiceRecordsOnceAndReconnectBringsTheDisplayBack)
{
    sim::WorldModel m = panelAndMonitor();
    // With a 500 ms delay, a switch shows only after the world's clock moves 500 ms past the call.
    // The clock is a local that the test advances by hand.
    m.delayMs = 500;
    Fixture f(m);
    std::int64_t clock = 1000;
    f.w.world().setClock([&] { return clock; });
    f.w.world().recordCalls(true);
    OvraDisplay monitor = f.get(2);

    f.connections.disconnect(monitor, {}, {}, {});
    // The monitor is still listed, so the second call makes no switch and adds no record.
    f.connections.disconnect(monitor, {}, {}, {}); // still shown: the change has not shown yet
    EXPECT_EQ(f.switches(), 1);
    ASSERT_EQ(f.connections.disconnected().size(), 1u);
    // A copy, so it stays usable after reconnect removes the kept record.
    const RestorableScreen record = f.connections.disconnected().front();
    EXPECT_EQ(record.id, 2u);
    EXPECT_EQ(record.key, kConnectionsUuidB);
    EXPECT_EQ(record.name, monitor.name);
    EXPECT_FALSE(record.builtIn);

    clock += 500;
    EXPECT_FALSE(isListed(2));
    EXPECT_FALSE(f.w.platform().displays().isActive(2));
    // Once the switch has shown, a further disconnect is refused with the canDisconnect message.
    EXPECT_EQ(failureOf([&] { f.connections.disconnect(monitor, {}, {}, {}); }),
              "Keep another physical display active and extend this display before disconnecting it.");

    f.connections.reconnect(record);
    EXPECT_TRUE(f.connections.disconnected().empty());
    // The record is removed at reconnect; the listing catches up only after another 500 ms.
    clock += 500;
    EXPECT_TRUE(isListed(2)) << "back under its identifier";
}

TEST(ScreenConnections, ReconnectWhenAnotherDisplayHoldsTheIdentifierKeepsTheRecord)
{
    Fixture f;
    f.connections.disconnect(f.get(2), {}, {}, {});
    const RestorableScreen record = f.connections.disconnected().front();
    // Identifier 2 now belongs to another display, so reconnect refuses and keeps the record.
    f.w.world().edit(anotherDisplayTakesIdentifier2);
    EXPECT_EQ(failureOf([&] { f.connections.reconnect(record); }),
              "Another display now uses this connection. Reconnect the original cable to redetect it.");
    EXPECT_EQ(f.connections.disconnected().size(), 1u);
}

TEST(ScreenConnections, ReconnectOfADisplayAlreadyBackOnlyDropsTheRecord)
{
    Fixture f;
    f.connections.disconnect(f.get(2), {}, {}, {});
    const RestorableScreen record = f.connections.disconnected().front();
    // With the writes cleared, the world shows the monitor active again, so reconnect needs no
    // switch and only drops the record.
    f.w.world().edit([](sim::WorldModel& m) { m.writes.clear(); }); // switched on by other means
    f.w.world().recordCalls(true);
    f.connections.reconnect(record);
    EXPECT_EQ(f.switches(), 0);
    EXPECT_TRUE(f.connections.disconnected().empty());

    // A record that is not (or no longer) kept is ignored.
    f.w.world().clearCalls();
    f.connections.reconnect(record);
    EXPECT_EQ(f.w.world().calls(), std::vector<std::string>{});
}

TEST(ScreenConnections, FailuresOfTheConfigurationLeaveTheRecordsAlone)
{
    struct Case {
        const char* call;
        std::int32_t code;
        std::string text;
    } cases[] = {
        {"beginConfiguration", 1000, "The simulated world could not start a display configuration."},
        {"beginConfiguration", 0, "The simulated world could not start a display configuration."}, // success without one
        {"configureEnabled", 1001, "The simulated world declined the connection change (error 1001)."},
        {"completeConfiguration", 1004, "The connection change failed (error 1004)."},
    };
    for (const Case& c : cases) {
        Fixture f;
        OvraDisplay monitor = f.get(2);
        f.w.world().failCall(c.call, c.code, 1);
        f.w.world().recordCalls(true);
        EXPECT_EQ(failureOf([&] { f.connections.disconnect(monitor, {}, {}, {}); }), c.text) << c.call;
        EXPECT_TRUE(f.connections.disconnected().empty()) << c.call;
        EXPECT_TRUE(isListed(2)) << c.call;
        std::vector<std::string> calls = f.w.world().calls();
        bool cancelled = std::find(calls.begin(), calls.end(), "cancelConfiguration") != calls.end();
        EXPECT_EQ(cancelled, std::string(c.call) == "configureEnabled") << c.call;
    }
}

TEST(ScreenConnections, ReconcileGivesTheDisplayTwoSecondsBeforeDroppingItsRecord)
{
    sim::WorldModel m = panelAndMonitor();
    // The display never disappears from the listing, so only the time limit can drop the record:
    // it is kept at 0 ms and at 2000 ms and dropped at 3000 ms.
    m.neverShow = true; // the listing goes on showing the display active
    Fixture f(m);
    f.connections.disconnect(f.get(2), {}, {}, {});

    f.connections.reconcile(DisplaySystem::list());
    EXPECT_EQ(f.connections.disconnected().size(), 1u);
    f.scheduler.advance(2000ms);
    f.connections.reconcile(DisplaySystem::list());
    EXPECT_EQ(f.connections.disconnected().size(), 1u) << "exactly 2 s is not more than 2 s";
    f.scheduler.advance(1000ms);
    f.connections.reconcile(DisplaySystem::list());
    EXPECT_TRUE(f.connections.disconnected().empty());
}

TEST(ScreenConnections, ReconcileKeepsUnlistedRecordsAndDropsTakenIdentifiers)
{
    Fixture f;
    f.connections.disconnect(f.get(2), {}, {}, {});
    // A display that is off is not listed, so even after 5 s reconcile keeps its record; the
    // record goes only once another display holds identifier 2.
    f.scheduler.advance(5000ms);
    f.connections.reconcile(DisplaySystem::list());
    EXPECT_EQ(f.connections.disconnected().size(), 1u) << "a disconnected display is not listed";

    f.w.world().edit(anotherDisplayTakesIdentifier2);
    f.connections.reconcile(DisplaySystem::list());
    EXPECT_TRUE(f.connections.disconnected().empty());
}

} // namespace
} // namespace vantile

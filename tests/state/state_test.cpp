/*
 * Tests OvraState over the Scene fixture. They cover listing at start, the debounced reload that
 * wake, screen and reconfiguration notices feed, the observers stop() removes, and how reload
 * prunes per-display values and tasks. They also cover failure reporting, lookup by id and key,
 * signals on unchanged writes, favourites loaded from stored data, and the options sharing the
 * state's defaults. Time moves only through Scene::advance, so each expected reload time is an
 * exact virtual millisecond.
 */
#include "scene.h"

#include "display/display_edit.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

namespace vantile {
namespace {

using namespace std::chrono_literals;
using test::Scene;
namespace sim = platform::sim;

std::vector<DisplayID> ids(const DisplayList& displays)
{
    std::vector<DisplayID> out;
    for (const OvraDisplay& d : displays)
        out.push_back(d.id);
    return out;
}

TEST(OvraState, StartListsTheDisplaysAtOnce)
{
    Scene s;
    EXPECT_TRUE(s.ovra().displays().empty());
    s.ovra().start();
    EXPECT_EQ(ids(s.ovra().displays()), (std::vector<DisplayID>{1, 2, 3}));
    // start() lists at once: one reload at virtual time 0 ms.
    EXPECT_EQ(s.reloads, (std::vector<std::chrono::milliseconds>{0ms}));
    EXPECT_EQ(s.ovra().notice(), std::nullopt);
}

TEST(OvraState, ABurstOfRefreshRequestsReloadsOnceAfterTheLast)
{
    Scene s;
    s.ovra().start();
    s.reloads.clear();
    s.ovra().queueRefresh();
    s.advance(100ms);
    // The second request at 100 ms restarts the 220 ms wait, so the reload lands at 100 + 220 =
    // 320 ms, not at 220 ms.
    s.ovra().queueRefresh();
    s.advance(219ms);
    EXPECT_TRUE(s.reloads.empty());
    s.advance(1ms);
    EXPECT_EQ(s.reloads, (std::vector<std::chrono::milliseconds>{320ms}));
    s.advance(2s);
    // The burst produced one reload and nothing more follows.
    EXPECT_EQ(s.reloads.size(), 1u);
}

// Every notice of a changed configuration ends in the same debounced reload, until stop().
TEST(OvraState, ScreenChangesAndWakeQueueARefreshUntilStopped)
{
    struct Source {
        const char* name;
        std::function<void(Scene&)> fire;
    };
    const std::vector<Source> sources = {
        {"wake", [](Scene& s) { s.installed.platform().systemEvents().wake(); }},
        {"screen signal", [](Scene& s) { s.ovra().screenParametersChanged(); }},
        {"reconfiguration",
         [](Scene& s) {
             // A configuration completed by anyone shows and is announced.
             auto& configurator = s.installed.platform().configurator();
             platform::ConfigRef config;
             // A full begin, origin change and complete cycle on the configurator, as any client
             // would run it.
             ASSERT_EQ(configurator.begin(&config), platform::kSuccess);
             ASSERT_EQ(configurator.configureOrigin(config, 3, 0, 70), platform::kSuccess);
             ASSERT_EQ(configurator.complete(config, platform::configscope::kLoginSession), platform::kSuccess);
         }},
    };
    for (const Source& source : sources) {
        SCOPED_TRACE(source.name);
        Scene s;
        s.ovra().start();
        s.reloads.clear();
        source.fire(s);
        // Nothing happens at 219 ms, then exactly one reload at 220 ms after the notice.
        s.advance(219ms);
        EXPECT_TRUE(s.reloads.empty());
        s.advance(1ms);
        EXPECT_EQ(s.reloads, (std::vector<std::chrono::milliseconds>{220ms}));

        // After stop(), the same source queues nothing, even a second later.
        s.ovra().stop();
        source.fire(s);
        s.advance(1s);
        EXPECT_EQ(s.reloads.size(), 1u);
    }
}

TEST(OvraState, StopRemovesItsObservers)
{
    Scene s;
    auto& events = s.installed.platform().systemEvents();
    s.ovra().start();
    EXPECT_EQ(events.wakeObserverCount(), 1u);
    s.record();
    s.ovra().stop();
    EXPECT_EQ(events.wakeObserverCount(), 0u);
    // While started there is one wake observer; stop() removes it and removes the reconfiguration
    // callback exactly once.
    EXPECT_EQ(s.countCalls("removeReconfigurationCallback"), 1u);
}

TEST(OvraState, ADisplayUnderANewKeyOrGoneLosesItsValuesAndItsCountersAdvance)
{
    Scene s;
    OvraState& o = s.ovra();
    o.start();
    const OvraDisplay oldA = s.listed(1);
    const OvraDisplay b = s.listed(2);

    // A task sleeping an hour stays running for the whole test, so only reload can cancel it.
    auto sleeper = [] { return async::spawn([]() -> async::Task<> { co_await async::sleep(1h); }); };
    auto& sampleTasks = OvraStateProbe::sampleTasks(o);
    auto& adjustmentTasks = OvraStateProbe::adjustmentTasks(o);
    // The handles are placed in the state's task maps under display ids, so reload's pruning acts
    // on them.
    const async::TaskHandle readA = sampleTasks[1] = sleeper();
    const async::TaskHandle adjustA = adjustmentTasks[1] = sleeper();
    const async::TaskHandle readB = sampleTasks[2] = sleeper();
    const async::TaskHandle readC = sampleTasks[3] = sleeper();
    // Version 7 for C makes it visible that reload leaves C's counter untouched.
    OvraStateProbe::samplesVersion(o)[3] = 7;
    o.setHdrStates({{1, true}, {2, false}, {3, true}});
    o.setRotations({{1, {0, 90, 180, 270}}, {2, {0, 90, 180, 270}}, {3, {}}});
    o.setReadingInputs({1, 2, 3});
    o.setExpanded({oldA.key, b.key});
    o.setSettingsTarget(oldA.key);

    // A keeps its identifier under a new UUID; B goes away; C stays as it was.
    const QString newKey = QStringLiteral("5A5A5A5A-1111-4222-8333-944444444444");
    s.world.edit([&](sim::WorldModel& m) {
        m.find(1)->uuid = newKey.toStdString();
        m.find(2)->online = false;
    });
    o.reload();

    EXPECT_EQ(ids(o.displays()), (std::vector<DisplayID>{1, 3}));
    EXPECT_EQ(o.current(oldA), std::nullopt);
    OvraDisplay newA = oldA;
    newA.key = newKey;
    ASSERT_TRUE(o.current(newA));
    EXPECT_EQ(o.current(newA)->key, newKey);

    // Only C keeps its per-display values: A is still listed by id but under a new key, and B is
    // gone.
    EXPECT_EQ(o.hdrStates(), (HdrStates{{3, true}}));
    EXPECT_EQ(o.rotations(), (RotationAngles{{3, {}}}));
    EXPECT_EQ(o.readingInputs(), (DisplayIDs{3}));
    EXPECT_TRUE(readA.isCancelled());
    EXPECT_TRUE(adjustA.isCancelled());
    EXPECT_TRUE(readB.isCancelled());
    EXPECT_FALSE(readC.isCancelled());
    EXPECT_EQ(sampleTasks.count(2) + adjustmentTasks.count(1), 0u);
    // The same reload reads A afresh, its old task gone; C's task still runs.
    ASSERT_EQ(sampleTasks.count(1), 1u);
    EXPECT_NE(sampleTasks[1], readA);
    EXPECT_EQ(sampleTasks.count(3), 1u);
    EXPECT_EQ(sampleTasks[3], readC);
    // The counters of A and B advance from absent to 1; C keeps 7, and C has no adjustment epoch
    // because it lost nothing.
    EXPECT_EQ(OvraStateProbe::samplesVersion(o), (std::map<DisplayID, std::uint64_t>{{1, 1}, {2, 1}, {3, 7}}));
    EXPECT_EQ(OvraStateProbe::adjustmentEpoch(o), (std::map<DisplayID, std::uint64_t>{{1, 1}, {2, 1}}));
    // Keys are never purged.
    EXPECT_EQ(o.expanded(), (DisplayKeys{oldA.key, b.key}));
    EXPECT_EQ(o.settingsTarget(), oldA.key);

    // A second reload with the same list discards nothing more.
    o.reload();
    EXPECT_EQ(OvraStateProbe::samplesVersion(o)[1], 1u);
}

TEST(OvraState, AFailingListingLeavesTheModelAndReportsTheFailure)
{
    Scene s;
    OvraState& o = s.ovra();
    o.start();
    const DisplayList before = o.displays();
    o.setHdrStates({{1, true}});
    o.setRotations({{2, {0, 90}}});
    s.world.edit([](sim::WorldModel& m) { m.find(2)->online = false; });
    // The world's onlineDisplays listing now returns kFailure.
    s.world.failCall("onlineDisplays", platform::kFailure);
    s.reloads.clear();

    o.reload();
    // A failed listing publishes nothing and keeps the old displays and per-display values,
    // including those of display 2, which is now offline.
    EXPECT_TRUE(s.reloads.empty());
    EXPECT_EQ(ids(o.displays()), ids(before));
    EXPECT_EQ(o.hdrStates(), (HdrStates{{1, true}}));
    EXPECT_EQ(o.rotations(), (RotationAngles{{2, {0, 90}}}));
    EXPECT_TRUE(OvraStateProbe::samplesVersion(o).empty());
    ASSERT_TRUE(o.notice());
    EXPECT_EQ(*o.notice(), "The simulated world could not count online displays (error 1000).");
    // The notice is shown through showMessage exactly once.
    EXPECT_EQ(s.messages, std::vector<QString>{*o.notice()});

    // The next reload tries again.
    s.world.clearFaults();
    o.reload();
    // With the fault cleared, the offline display 2 drops out of the list.
    EXPECT_EQ(ids(o.displays()), (std::vector<DisplayID>{1, 3}));
}

TEST(OvraState, NothingReloadsAfterStop)
{
    Scene s;
    OvraState& o = s.ovra();
    o.start();
    o.setRotations({{2, {0, 90}}});
    o.queueRefresh();
    o.stop();
    s.world.edit([](sim::WorldModel& m) { m.find(2)->online = false; });
    s.record();
    s.reloads.clear();

    o.reload();
    o.queueRefresh();
    s.advance(1s);
    EXPECT_TRUE(s.reloads.empty());
    // After stop(), reload does not even query the platform, so the list still holds display 2 and
    // its rotations stay.
    EXPECT_EQ(s.countCalls("onlineDisplays"), 0u);
    EXPECT_EQ(ids(o.displays()), (std::vector<DisplayID>{1, 2, 3}));
    EXPECT_EQ(o.rotations(), (RotationAngles{{2, {0, 90}}}));
}

TEST(OvraState, CurrentNeedsTheSameIdentifierAndKey)
{
    Scene s;
    s.ovra().start();
    OvraDisplay b = s.listed(2);
    // With bounds and current cleared, current() must return the listed copy rather than echo its
    // argument.
    b.bounds = {};
    b.current.reset();
    ASSERT_TRUE(s.ovra().current(b));
    EXPECT_EQ(s.ovra().current(b)->bounds, s.listed(2).bounds); // as listed now
    OvraDisplay otherKey = b;
    otherKey.key = test::kUuidA;
    EXPECT_EQ(s.ovra().current(otherKey), std::nullopt);
    OvraDisplay otherID = b;
    otherID.id = 9;
    EXPECT_EQ(s.ovra().current(otherID), std::nullopt);
}

TEST(OvraState, PublishedWritesSignalEvenWhenUnchanged)
{
    Scene s;
    int countdowns = 0;
    int any = 0;
    QObject::connect(s.state.get(), &OvraState::countdownChanged, [&] { ++countdowns; });
    QObject::connect(s.state.get(), &OvraState::changed, [&] { ++any; });
    s.ovra().setCountdown(3);
    // A repeated value still emits both countdownChanged and changed; a write through setProperty
    // emits changed as well.
    s.ovra().setCountdown(3);
    EXPECT_EQ(countdowns, 2);
    EXPECT_EQ(any, 2);
    EXPECT_TRUE(s.ovra().setProperty("toolsExpanded", true));
    EXPECT_TRUE(s.ovra().toolsExpanded());
    EXPECT_EQ(any, 3);
}

TEST(OvraState, FavouritesLoadFromTheirStoredData)
{
    FavoriteMode favourite;
    favourite.id = QUuid::fromString(QStringLiteral("11111111-2222-4333-8444-555555555555"));
    favourite.screen = test::kUuidA;
    favourite.mode = OvraMode{2, 80, 50, 80, 50, 60, std::nullopt};
    // A compact JSON array holding one encoded favourite, the form stored under favoriteModes.
    const QByteArray valid = QJsonDocument(QJsonArray{favourite.encode()}).toJson(QJsonDocument::Compact);

    struct Case {
        const char* name;
        std::function<void(UserDefaults&)> seed;
        FavoriteModes expected;
    };
    // Each absent, malformed or wrongly typed value yields an empty favourites list rather than an
    // error.
    const std::vector<Case> cases = {
        {"absent", {}, {}},
        {"valid", [&](UserDefaults& d) { d.setData(valid, "favoriteModes"); }, {favourite}},
        {"not JSON", [](UserDefaults& d) { d.setData("[{", "favoriteModes"); }, {}},
        {"not an array", [](UserDefaults& d) { d.setData("{}", "favoriteModes"); }, {}},
        {"a record without its mode", [](UserDefaults& d) {
             d.setData(R"([{"id":"11111111-2222-4333-8444-555555555555","screen":"x"}])", "favoriteModes");
         }, {}},
        {"a Boolean", [](UserDefaults& d) { d.setBool(true, "favoriteModes"); }, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The seed runs before the state is built, so favourites are loaded at construction.
        Scene s(test::threeDisplays(), c.seed);
        EXPECT_EQ(s.ovra().favorites(), c.expected);
    }

    // Undecodable data stays stored.
    Scene s(test::threeDisplays(), [](UserDefaults& d) { d.setData("[{", "favoriteModes"); });
    EXPECT_EQ(s.defaults.dataForKey("favoriteModes"), QByteArray("[{"));
}

TEST(OvraState, TheOptionsShareTheStatesDefaults)
{
    Scene s;
    // The options hold the very object the scene owns, so a write through the options shows in the
    // scene's defaults.
    EXPECT_EQ(&s.ovra().options().defaults(), &s.defaults);
    s.ovra().options().setPinMenu(true);
    EXPECT_TRUE(s.defaults.boolForKey("pinMenu"));
}

} // namespace
} // namespace vantile

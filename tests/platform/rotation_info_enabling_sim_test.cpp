/*
 * Tests for the simulated platform's display enabling, panel rotation, display information, and
 * the world keys that store them. RotationFixture wraps an in-memory world whose clock the test
 * moves by hand. Its configurator delivery runs work at once, so reconfiguration flags land in
 * notices during the call that causes them. Changes take effect only once the clock passes the
 * world's delayMs. afterEveryoneEnded copies the model, gives each write a foreign owner that the
 * liveness check reports gone, and builds a fresh platform on the copy, showing which changes
 * outlast the process that made them.
 */
#include "platform/display_enabling.h"
#include "platform/sim/sim_platform.h"
#include "platform/sim/world_json.h"

#include "support/worlds.h"

#include <gtest/gtest.h>

namespace vantile {
namespace {

namespace sim = platform::sim;
using platform::Bytes;
using platform::ConfigRef;
using platform::kIllegalArgument;
using platform::kSuccess;
using test::display;
using test::mode;

// Two displays side by side. Display 1 is 100x60 at the origin with a fixed UUID. Display 2 is
// 80x40 starting at x=100, so the two touch edge to edge.
sim::WorldModel twoDisplays()
{
    sim::WorldModel m;
    sim::SimDisplay a = display(1, "4C1F0B52-6E3A-4D8B-9A41-2F7C9E1D0A01");
    a.modes = {mode(1, 100, 60, 100, 60, 60)};
    a.currentMode = 1;
    sim::SimDisplay b = display(2);
    b.modes = {mode(11, 80, 40, 80, 40, 60)};
    b.currentMode = 11;
    b.origin = {100, 0};
    m.displays = {a, b};
    return m;
}

// The same world as a process sees it once every process that wrote to it has ended.
sim::SimPlatform afterEveryoneEnded(sim::World& world, std::int64_t& clock)
{
    // seen is a local copy, so rewriting its owners leaves the live world untouched.
    sim::WorldModel seen = world.model();
    for (sim::Write& w : seen.writes)
        w.owner = sim::Owner{424242, 1};
    auto later = sim::World::inMemory(seen);
    // The clock is captured by reference, so it must outlive the returned platform, and advancing
    // it also moves this world's time.
    later->setClock([&clock] { return clock; });
    later->setLiveness([](const sim::Owner&) { return false; });
    return sim::SimPlatform(later);
}

struct RotationFixture {
    // Time counts in the same units as delayMs, so adding 200 to it reaches a change made with a
    // 200 ms delay.
    std::int64_t clock = 1000;
    std::shared_ptr<sim::World> world;
    sim::SimPlatform platform;
    std::vector<std::uint32_t> notices;

    explicit RotationFixture(sim::WorldModel model = twoDisplays())
        : world(sim::World::inMemory(std::move(model)))
        , platform(world)
    {
        // The lambda captures this, so a fixture must stay where it was built. Moving or copying
        // it would leave the clock pointing at the old object.
        world->setClock([this] { return clock; });
        // The delay argument is ignored and the work runs immediately, so callbacks have fired
        // before the configurator call returns.
        platform.configurator().setDelivery([](std::int64_t, std::function<void()> work) { work(); });
        std::uint64_t token = 0;
        // The token is not kept, so the callback stays registered for the fixture's whole life.
        platform.configurator().addReconfigurationCallback(
            [this](platform::DisplayID, std::uint32_t flags) { notices.push_back(flags); }, &token);
    }

    // Runs one configuration transaction: begin, set the enabled state, then complete with the
    // given scope. When configureEnabled refuses, the transaction is cancelled and its code
    // returned, so no transaction stays open. With the default scope 0, the first test treats the
    // change as application-only.
    std::int32_t switchDisplay(platform::DisplayID id, bool on, std::int32_t scope = 0)
    {
        ConfigRef c;
        EXPECT_EQ(platform.configurator().begin(&c), kSuccess);
        std::int32_t code = platform.displayEnabling().configureEnabled(c, id, on ? 1 : 0);
        if (code != kSuccess) {
            platform.configurator().cancel(c);
            return code;
        }
        return platform.configurator().complete(c, scope);
    }
};

// With a 200 ms delay, display 2 stays online until the clock reaches 1200. After that it is
// offline and inactive, only one display is online, and exactly one kDisabled notice has arrived.
TEST(SimDisplayEnabling, ADisabledDisplayGoesOfflineOnceTheChangeShowsAndKeepsItsIdentifier)
{
    sim::WorldModel m = twoDisplays();
    m.delayMs = 200;
    RotationFixture f(m);
    ASSERT_EQ(f.switchDisplay(2, false), kSuccess);
    EXPECT_TRUE(f.platform.displays().isOnline(2)) << "not before the change shows";
    f.clock += 200;
    EXPECT_FALSE(f.platform.displays().isOnline(2));
    EXPECT_FALSE(f.platform.displays().isActive(2));
    std::uint32_t count = 0;
    // A zero capacity with a null array asks only for the count.
    f.platform.displays().onlineDisplays(0, nullptr, &count);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(f.notices, std::vector<std::uint32_t>{platform::reconfigflags::kDisabled});

    // Switched off for the application only: back when its owner is gone.
    EXPECT_TRUE(afterEveryoneEnded(*f.world, f.clock).displays().isOnline(2));

    // Switching back on waits the same 200 ms before it shows.
    ASSERT_EQ(f.switchDisplay(2, true), kSuccess);
    f.clock += 200;
    EXPECT_TRUE(f.platform.displays().isOnline(2));
    EXPECT_TRUE(f.platform.displays().isActive(2));
}

// Display 9 does not exist and display 2 is unplugged; both are refused with kIllegalArgument.
// openCount of 0 shows that switchDisplay cancelled each refused transaction.
TEST(SimDisplayEnabling, RefusesUnknownAndUnpluggedDisplays)
{
    sim::WorldModel m = twoDisplays();
    m.displays[1].online = false;
    RotationFixture f(m);
    EXPECT_EQ(f.switchDisplay(9, false), kIllegalArgument);
    EXPECT_EQ(f.switchDisplay(2, true), kIllegalArgument);
    EXPECT_EQ(f.platform.configurator().openCount(), 0u);
}

// With a 300 ms delay, a rotation to 270 reads 0 until the clock moves on by 300. It then reads
// 270, and still reads 270 in the world seen after every owner has ended.
TEST(SimPanelRotation, ARotationShowsAfterTheDelayAndOutlivesTheProcess)
{
    sim::WorldModel m = twoDisplays();
    m.delayMs = 300;
    RotationFixture f(m);
    platform::PanelRotation& rotation = f.platform.panelRotation();
    std::unique_ptr<platform::RotationPanel> panel = rotation.makePanel(1);
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->displayID(), 1u);
    EXPECT_TRUE(panel->canChangeOrientation());
    panel->setOrientation(270);
    EXPECT_EQ(f.platform.displays().rotation(1), 0.0);
    f.clock += 300;
    EXPECT_EQ(f.platform.displays().rotation(1), 270.0);
    EXPECT_EQ(afterEveryoneEnded(*f.world, f.clock).displays().rotation(1), 270.0);

    // An unknown display gives no panel.
    EXPECT_FALSE(rotation.makePanel(9));
    // An injected failure of panelCanRotate reaches the caller as a PanelRaised exception, not as
    // a false answer.
    f.world->failCall("panelCanRotate", 1, 1);
    EXPECT_THROW(panel->canChangeOrientation(), platform::PanelRaised);
    // The panel made earlier follows a later edit of the world.
    f.world->edit([](sim::WorldModel& model) { model.find(1)->canRotate = false; });
    EXPECT_FALSE(panel->canChangeOrientation());
}

// Names listed in missing make instancesRespond answer false, as it does for a name the platform
// never had, such as rotate:.
TEST(SimPanelRotation, SelectorsAreNamesAWorldCanLeaveOut)
{
    sim::WorldModel m = twoDisplays();
    m.missing = {"canChangeOrientation"};
    RotationFixture f(m);
    platform::PanelRotation& rotation = f.platform.panelRotation();
    EXPECT_TRUE(rotation.instancesRespond("setOrientation:"));
    EXPECT_FALSE(rotation.instancesRespond("canChangeOrientation"));
    EXPECT_FALSE(rotation.instancesRespond("rotate:"));
}

// Display 1 has its own info dictionary, which comes back as is with both entries. Display 2 has
// none, so its EDID comes from the framebuffer's bus monitor. The framebuffer's own EDID takes
// precedence once it is set.
TEST(SimDisplayInformation, OwnDictionaryElseTheFramebufferEDID)
{
    // The two byte strings differ only in their last byte, so the assertions can tell which source
    // answered.
    const Bytes fromFramebuffer{0x00, 0xFF, 0x01}, fromMonitor{0x00, 0xFF, 0x02};
    sim::WorldModel m = twoDisplays();
    m.displays[0].info = std::map<std::string, platform::Value>{{"IODisplayEDID", 3.0}, {"Other", std::string("x")}};
    sim::SimFramebuffer fb;
    fb.display = 2;
    fb.buses.push_back(sim::SimBus{});
    fb.buses.back().monitor = sim::SimMonitor{};
    fb.buses.back().monitor->edid = fromMonitor;
    m.framebuffers = {fb};
    RotationFixture f(m);
    platform::DisplayInformation& info = f.platform.displayInformation();

    auto own = info.createInfoDictionary(1);
    ASSERT_TRUE(own);
    EXPECT_EQ(own->size(), 2u);
    EXPECT_EQ(own->at("IODisplayEDID"), platform::Value(3.0));

    auto derived = info.createInfoDictionary(2);
    ASSERT_TRUE(derived);
    EXPECT_EQ(derived->at("IODisplayEDID"), platform::Value(fromMonitor)) << "what the monitor answers";
    f.world->edit([&](sim::WorldModel& model) { model.framebuffers[0].edid = fromFramebuffer; });
    EXPECT_EQ(info.createInfoDictionary(2)->at("IODisplayEDID"), platform::Value(fromFramebuffer));

    f.world->edit([](sim::WorldModel& model) { model.framebuffers.clear(); });
    // Without any framebuffer the answer is an empty dictionary; an offline display or a failing
    // displayInfo call gives nullopt instead.
    EXPECT_EQ(info.createInfoDictionary(2), platform::InfoDictionary{});
    f.world->edit([](sim::WorldModel& model) { model.find(2)->online = false; });
    EXPECT_EQ(info.createInfoDictionary(2), std::nullopt);
    f.world->failCall("displayInfo", 0, 1);
    EXPECT_EQ(info.createInfoDictionary(1), std::nullopt);
}

// Round trip of canRotate and info: a false value survives, display 2 keeps the default true, and
// a map holding bytes and a bool comes back equal. A display without info stays without.
TEST(SimWorldKeys, RotationAndInformationRoundTrip)
{
    sim::WorldModel m = twoDisplays();
    m.displays[0].canRotate = false;
    m.displays[0].info =
        std::map<std::string, platform::Value>{{"IODisplayEDIDOriginal", Bytes{1, 2, 0xAB}}, {"IODisplayEDID", true}};
    sim::WorldModel back = sim::parseWorld(sim::serializeWorld(m));
    EXPECT_FALSE(back.displays[0].canRotate);
    EXPECT_TRUE(back.displays[1].canRotate);
    EXPECT_EQ(back.displays[0].info, m.displays[0].info);
    EXPECT_FALSE(back.displays[1].info);

    // The three inputs have an infoDictionary that is not an object, a data value the parser
    // refuses, and a canRotate given as a string.
    for (const char* bad : {R"({"displays": [{"id": 1, "infoDictionary": [1]}]})",
                            R"({"displays": [{"id": 1, "infoDictionary": {"IODisplayEDID": {"data": "0g"}}}]})",
                            R"({"displays": [{"id": 1, "canRotate": "yes"}]})"}) {
        EXPECT_THROW(sim::parseWorld(bad), sim::WorldFormatError) << bad;
    }
}

} // namespace
} // namespace vantile

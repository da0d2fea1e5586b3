/*
 * Exercises the simulated platform's virtual displays. A fixture builds an in-memory world of
 * three displays, with a clock the test advances by hand, and creates virtual displays through the
 * same descriptor, settings and mode calls the product uses. Each test reads the result back
 * through the platform's display, screen, configurator and class-lookup services, or through the
 * world model and its JSON form. A virtual display lives as long as its returned object. The world
 * decides when it is listed, where it sits, which limits refuse it and whether its owning process
 * still counts.
 */
#include "platform/sim/sim_platform.h"
#include "platform/sim/world_json.h"

#include "support/worlds.h"

#include <gtest/gtest.h>

namespace vantile {
namespace {

namespace sim = platform::sim;
using platform::ConfigRef;
using platform::kSuccess;
using platform::Rect;
using platform::VirtualDisplayObject;
using test::display;
using test::mode;

// A (1) and B (2) side by side, C (3) mirroring A; the world's clock is the test's.
struct VirtualFixture {
    std::int64_t clock = 1000;
    // Declared before platform because members are built in declaration order and platform is
    // constructed from world.
    std::shared_ptr<sim::World> world;
    sim::SimPlatform platform;

    static sim::WorldModel model()
    {
        sim::WorldModel m;
        sim::SimDisplay a = display(1);
        a.modes = {mode(1, 100, 60, 100, 60, 60)};
        a.currentMode = 1;
        sim::SimDisplay b = display(2);
        b.modes = {mode(11, 80, 40, 80, 40, 60)};
        b.currentMode = 11;
        // B starts at A's right edge, x = 100, because A's only mode is 100 wide.
        b.origin = {100, 0};
        sim::SimDisplay c = display(3);
        c.modes = {mode(21, 300, 200, 300, 200, 60)};
        c.currentMode = 21;
        // C mirrors A, so its 300x200 frame shares A's place rather than extending the desktop.
        c.mirrorSource = 1;
        m.displays = {a, b, c};
        return m;
    }

    explicit VirtualFixture(sim::WorldModel m = model())
        : world(sim::World::inMemory(std::move(m)))
        , platform(world)
    {
        // The lambda captures this, so the fixture must stay where it was built; a copied or moved
        // fixture would leave the world reading a clock that no longer exists.
        world->setClock([this] { return clock; });
    }

    // Makes a virtual display the way the product does, with just the calls the world needs.
    std::unique_ptr<VirtualDisplayObject> make(std::uint32_t serial, int width = 64, int height = 48,
                                               bool hiDPI = true, bool* applied = nullptr)
    {
        platform::VirtualDisplayClasses& classes = platform.virtualDisplays();
        auto descriptor = classes.makeDescriptor();
        descriptor->setName("Virtual " + std::to_string(serial));
        descriptor->setVendorID(0x4F56);
        descriptor->setProductID(0x5653);
        descriptor->setSerialNum(serial);
        // With hiDPI the descriptor allows twice the logical size, so 64x48 gives a 128x96
        // maximum; the pixel-limit test depends on this doubling.
        descriptor->setMaxPixelsWide(std::uint32_t(width * (hiDPI ? 2 : 1)));
        descriptor->setMaxPixelsHigh(std::uint32_t(height * (hiDPI ? 2 : 1)));
        // Millimetres at 110 pixels per inch: 64 * 25.4 / 110 is about 14.778 and 48 * 25.4 / 110
        // about 11.083, the sizes the first test expects.
        descriptor->setSizeInMillimeters(width * 25.4 / 110, height * 25.4 / 110);
        auto settings = classes.makeSettings();
        settings->setHiDPI(hiDPI ? 1 : 0);
        settings->setModes({classes.makeMode(std::uint32_t(width), std::uint32_t(height), 60)});
        auto object = classes.makeDisplay(*descriptor);
        // The world can refuse the display outright, as when its count limit is reached; the
        // caller then gets null and no settings are applied.
        if (!object)
            return nullptr;
        // Creating the object and applying its settings succeed or fail separately, so an object
        // can exist while its settings are refused.
        const bool ok = object->applySettings(*settings);
        if (applied)
            *applied = ok;
        return object;
    }

    bool online(platform::DisplayID id) { return platform.displays().isOnline(id); }
};

TEST(SimVirtualDisplays, ListedAfterTheDelayRightOfTheIndependentDisplaysAndGoneWhenDropped)
{
    sim::WorldModel m = VirtualFixture::model();
    // The delay runs on the fixture's clock: created at 1000, the display is listed from 1050.
    m.virtualDelayMs = 50;
    VirtualFixture f(m);
    auto object = f.make(5);
    ASSERT_TRUE(object);
    const platform::DisplayID id = object->displayID();
    EXPECT_GT(id, 3u);
    EXPECT_FALSE(f.online(id)) << "listed only once the delay has passed";
    f.clock += 50;
    ASSERT_TRUE(f.online(id));

    platform::DisplayServices& d = f.platform.displays();
    // Right of A and B; C mirrors A, so its larger frame does not count.
    EXPECT_EQ(d.bounds(id), (Rect{180, 0, 64, 48}));
    EXPECT_EQ(d.vendorNumber(id), 0x4F56u);
    EXPECT_EQ(d.modelNumber(id), 0x5653u);
    EXPECT_EQ(d.serialNumber(id), 5u);
    EXPECT_FALSE(d.isBuiltin(id));
    EXPECT_NEAR(d.screenSize(id).width, 14.778, 1e-3);
    EXPECT_NEAR(d.screenSize(id).height, 11.083, 1e-3);
    // The single mode is reported in backing pixels, 64x48 doubled by hiDPI to 128x96.
    const auto modes = d.allModes(id, true);
    ASSERT_TRUE(modes);
    ASSERT_EQ(modes->size(), 1u);
    EXPECT_EQ(modes->front()->pixelWidth, 128);
    EXPECT_EQ(modes->front()->pixelHeight, 96);
    EXPECT_EQ(modes->front()->refreshRate, 60);
    EXPECT_EQ(d.currentMode(id), modes->front());
    bool named = false;
    // Any screen entry that carries the descriptor's name is enough; the order of screens is not
    // checked.
    for (const platform::ScreenInfo& s : f.platform.screens().screens())
        named = named || s.localizedName == "Virtual 5";
    EXPECT_TRUE(named);
    // Passes whether no panel is made for the virtual display or the panel made cannot change
    // orientation.
    EXPECT_FALSE(f.platform.panelRotation().makePanel(id) && f.platform.panelRotation().makePanel(id)->canChangeOrientation());

    // Dropping the object removes the display from the listing and from the world model alike.
    object.reset();
    EXPECT_FALSE(f.online(id));
    EXPECT_TRUE(f.world->model().virtualDisplays.empty());
}

TEST(SimVirtualDisplays, TheUuidFollowsTheSerialAndIdentifiersAreNeverReused)
{
    VirtualFixture f;
    auto first = f.make(5);
    const platform::DisplayID firstID = first->displayID();
    const auto uuid = f.platform.displays().uuid(firstID);
    ASSERT_TRUE(uuid);
    // The first display is gone before the second is made, so only the serial links the two.
    first.reset();

    auto again = f.make(5);
    // The new identifier is higher than the old one, while the UUID stays the same because it
    // follows serial 5.
    EXPECT_GT(again->displayID(), firstID);
    EXPECT_EQ(f.platform.displays().uuid(again->displayID()), uuid);
    EXPECT_EQ(f.platform.displays().displayForUuid(*uuid), again->displayID());
    auto other = f.make(6);
    EXPECT_NE(f.platform.displays().uuid(other->displayID()), uuid);

    // Kept in the world, so another process continues the numbering.
    const sim::WorldModel back = sim::parseWorld(sim::serializeWorld(f.world->model()));
    EXPECT_GT(back.nextVirtualId, other->displayID());
}

TEST(SimVirtualDisplays, AFirstClassDisplayForTheConfigurator)
{
    VirtualFixture f;
    auto object = f.make(5);
    const platform::DisplayID id = object->displayID();
    ConfigRef c;
    ASSERT_EQ(f.platform.configurator().begin(&c), kSuccess);
    // B, display 2, is made to mirror the virtual display, which the configurator takes like any
    // other display identifier.
    ASSERT_EQ(f.platform.configurator().configureMirror(c, 2, id), kSuccess);
    ASSERT_EQ(f.platform.configurator().complete(c, platform::configscope::kApplicationOnly), kSuccess);
    EXPECT_EQ(f.platform.displays().mirrorSource(2), id);
    // A mirror takes its source's place, so B leaves x = 100 for the virtual display's origin.
    EXPECT_EQ(f.platform.displays().bounds(2).origin(), f.platform.displays().bounds(id).origin());

    // Its source gone, the mirror stands on its own again.
    object.reset();
    EXPECT_EQ(f.platform.displays().mirrorSource(2), 0u);
}

TEST(SimVirtualDisplays, TheWorldsLimitsRefuse)
{
    sim::WorldModel m = VirtualFixture::model();
    // One virtual display at a time, and at most 128 * 96 = 12288 pixels, counted after the hiDPI
    // doubling.
    m.virtualLimit = 1;
    m.virtualPixelLimit = 128 * 96;
    VirtualFixture f(m);
    bool applied = false;
    auto first = f.make(5, 64, 48, true, &applied);
    ASSERT_TRUE(first);
    EXPECT_TRUE(applied) << "exactly at the pixel limit";
    // Refused at creation while the first display still exists, so make returns null.
    EXPECT_FALSE(f.make(6)) << "the count limit is reached";
    first.reset();

    // 65 doubles to 130 and 130 * 96 = 12480 exceeds the limit; the object is made, but its
    // settings are refused.
    auto tooMany = f.make(6, 65, 48, true, &applied);
    ASSERT_TRUE(tooMany);
    EXPECT_FALSE(applied) << "one pixel column over the limit";
    // Settings that were not applied leave the display unlisted.
    EXPECT_FALSE(f.online(tooMany->displayID()));
    tooMany.reset();

    // A mode larger than the descriptor's maximum is refused too.
    platform::VirtualDisplayClasses& classes = f.platform.virtualDisplays();
    auto descriptor = classes.makeDescriptor();
    descriptor->setMaxPixelsWide(10);
    descriptor->setMaxPixelsHigh(10);
    auto settings = classes.makeSettings();
    // Only the maximum is set on this descriptor: 20 pixels wide exceeds its 10, although 10 high
    // fits.
    settings->setModes({classes.makeMode(20, 10, 60)});
    auto object = classes.makeDisplay(*descriptor);
    ASSERT_TRUE(object);
    EXPECT_FALSE(object->applySettings(*settings));
}

TEST(SimVirtualDisplays, OwnedByTheirProcess)
{
    VirtualFixture f;
    auto object = f.make(5);
    const platform::DisplayID id = object->displayID();

    // As another process sees the world, while this one runs and after it ended.
    sim::WorldModel seen = f.world->model();
    // The copy makes the display belong to another process, so the other world's liveness function
    // decides whether it stays.
    seen.virtualDisplays.front().owner = sim::Owner{424242, 1};
    auto other = sim::World::inMemory(seen);
    bool ownerRuns = true;
    // The flag is captured by reference, so flipping it later changes the answer the world is
    // given.
    other->setLiveness([&](const sim::Owner&) { return ownerRuns; });
    sim::SimPlatform elsewhere(other);
    EXPECT_TRUE(elsewhere.displays().isOnline(id));
    ownerRuns = false;
    // Only an empty edit happens between the two checks, so the changed answer comes from the
    // liveness function alone.
    other->edit([](sim::WorldModel&) { });
    EXPECT_FALSE(elsewhere.displays().isOnline(id));
}

TEST(SimVirtualDisplays, SelectorsAreQualifiedNamesAWorldCanLeaveOut)
{
    sim::WorldModel m = VirtualFixture::model();
    // A qualified name removes the selector from one class; a bare name removes it from every
    // class.
    m.missing = {"CGVirtualDisplayDescriptor.setQueue:", "applySettings:"};
    VirtualFixture f(m);
    platform::VirtualDisplayClasses& classes = f.platform.virtualDisplays();
    EXPECT_TRUE(classes.classExists("CGVirtualDisplayDescriptor"));
    EXPECT_FALSE(classes.instancesRespond("CGVirtualDisplayDescriptor", "setQueue:"));
    EXPECT_TRUE(classes.instancesRespond("CGVirtualDisplayDescriptor", "setName:"));
    EXPECT_FALSE(classes.instancesRespond("CGVirtualDisplay", "applySettings:")) << "left out everywhere";
    EXPECT_TRUE(classes.instancesRespond("CGVirtualDisplay", "initWithDescriptor:"));
    // setName: belongs to the descriptor, not to the mode class, so a mode does not respond to it.
    EXPECT_FALSE(classes.instancesRespond("CGVirtualDisplayMode", "setName:"));
    EXPECT_FALSE(classes.classExists("CGVirtualDisplayFoo"));
}

TEST(SimVirtualDisplays, WorldKeysRoundTrip)
{
    VirtualFixture f;
    auto object = f.make(5);
    // Values that differ from the defaults, so the round trip shows they are written and read back
    // rather than defaulted.
    f.world->edit([](sim::WorldModel& m) {
        m.virtualDelayMs = 30;
        m.virtualLimit = 4;
        m.virtualPixelLimit = 1000000;
    });
    const sim::WorldModel model = f.world->model();
    const sim::WorldModel back = sim::parseWorld(sim::serializeWorld(model));
    EXPECT_EQ(back.virtualDelayMs, 30);
    EXPECT_EQ(back.virtualLimit, 4);
    EXPECT_EQ(back.virtualPixelLimit, 1000000);
    EXPECT_EQ(back.nextVirtualId, model.nextVirtualId);
    ASSERT_EQ(back.virtualDisplays.size(), 1u);
    const sim::SimVirtualDisplay& v = back.virtualDisplays.front();
    const sim::SimVirtualDisplay& w = model.virtualDisplays.front();
    EXPECT_EQ(v.id, w.id);
    EXPECT_EQ(v.owner, w.owner);
    EXPECT_EQ(v.name, w.name);
    // Serial 5, maxPixelsWide 128 (64 doubled by hiDPI), the applied flag and width 64 all come
    // from make(5).
    EXPECT_EQ(v.serial, 5u);
    EXPECT_EQ(v.maxPixelsWide, 128u);
    EXPECT_TRUE(v.applied);
    EXPECT_TRUE(v.hiDPI);
    EXPECT_EQ(v.width, 64);
    EXPECT_EQ(v.listedAt, w.listedAt);
    EXPECT_EQ(v.origin, w.origin);

    // Each document breaks a single rule, among them a negative limit, a string given for a delay,
    // an id of 0 and a repeated id; every one must throw WorldFormatError rather than yield a
    // model.
    for (const char* bad : {R"({"virtualLimit": -1})", R"({"virtualDelayMs": "soon"})",
                            R"({"virtualDisplays": [{"id": 0}]})", R"({"virtualDisplays": [{"id": 7, "hidpi": true}]})",
                            R"({"virtualDisplays": [{"id": 7}, {"id": 7}]})"}) {
        EXPECT_THROW(sim::parseWorld(bad), sim::WorldFormatError) << bad;
    }
}

} // namespace
} // namespace vantile

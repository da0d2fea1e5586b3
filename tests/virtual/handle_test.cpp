/*
 * Checks OVVirtualScreenHandle against a simulated world that records calls and can lack classes
 * or selectors, fail calls or make them raise. A successful initWithName drives the virtual
 * display classes in one fixed order. It leaves exactly one virtual display with the requested
 * identity, size and density, which the ordinary display listing shows beside the panel, and
 * resetting the handle removes it. Each failure maps to an OVError code and sentence and leaves no
 * display, with or without an error place. OVHasMethods is checked against missing classes and
 * selectors.
 */
#include "virtual/ov_virtual_screen_handle.h"

#include "display/display_state.h"

#include "support/worlds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace vantile {
namespace {

using test::sim::World;
using test::sim::WorldModel;

// One panel 1512 points wide at the origin; the first test expects the virtual display's bounds to
// start at x = 1512, right beside it.
WorldModel oneDisplay()
{
    WorldModel m;
    test::sim::SimDisplay a = test::display(1, "4C1F0B52-6E3A-4D8B-9A41-2F7C9E1D0A01");
    a.modes = {test::mode(1, 1512, 982, 3024, 1964, 60)};
    a.currentMode = 1;
    a.screenName = "Panel";
    m.displays = {a};
    return m;
}

// initWithName writes its error through a pointer to error, so the handle and the error live
// together and a test can check both.
struct Made {
    std::unique_ptr<OVVirtualScreenHandle> handle;
    std::optional<OVError> error;
};

// Every handle made here is named "Studio"; the defaults give a 1920 × 1080 HiDPI screen with
// serial 77.
Made make(std::uint32_t width = 1920, std::uint32_t height = 1080, bool hiDPI = true, std::uint32_t serial = 77)
{
    Made made;
    made.handle = OVVirtualScreenHandle::initWithName("Studio", width, height, hiDPI, serial, &made.error);
    return made;
}

// rfind(..., 0) only matches at position 0, so this keeps just the calls whose names begin with
// "CGVirtual" and drops whatever else the world recorded.
std::vector<std::string> virtualCalls(World& world)
{
    std::vector<std::string> calls = world.calls();
    std::erase_if(calls, [](const std::string& c) { return c.rfind("CGVirtual", 0) != 0; });
    return calls;
}

TEST(VirtualScreenHandle, MakesTheDisplayWithTheValuesInOrder)
{
    test::InstalledWorld installed(oneDisplay());
    World& world = installed.world();
    // Recording is switched on before make, so the whole creation sequence is captured.
    world.recordCalls(true);
    Made made = make();
    ASSERT_TRUE(made.handle) << (made.error ? made.error->what() : "");
    EXPECT_FALSE(made.error);

    // The descriptor's values in the order of its table, the optional serial setter included.
    const std::vector<std::string> expected = {
        "CGVirtualDisplayDescriptor.init",
        "CGVirtualDisplayDescriptor.setName:",
        "CGVirtualDisplayDescriptor.setVendorID:",
        "CGVirtualDisplayDescriptor.setProductID:",
        "CGVirtualDisplayDescriptor.setSerialNum:",
        "CGVirtualDisplayDescriptor.setSerialNumber:",
        "CGVirtualDisplayDescriptor.setMaxPixelsWide:",
        "CGVirtualDisplayDescriptor.setMaxPixelsHigh:",
        "CGVirtualDisplayDescriptor.setSizeInMillimeters:",
        "CGVirtualDisplayDescriptor.setRedPrimary:",
        "CGVirtualDisplayDescriptor.setGreenPrimary:",
        "CGVirtualDisplayDescriptor.setBluePrimary:",
        "CGVirtualDisplayDescriptor.setWhitePoint:",
        "CGVirtualDisplayDescriptor.setQueue:",
        "CGVirtualDisplayMode.initWithWidth:height:refreshRate:",
        "CGVirtualDisplaySettings.init",
        "CGVirtualDisplaySettings.setHiDPI:",
        "CGVirtualDisplaySettings.setModes:",
        "CGVirtualDisplay.initWithDescriptor:",
        "CGVirtualDisplay.applySettings:",
        "CGVirtualDisplay.displayID",
    };
    EXPECT_EQ(virtualCalls(world), expected);

    const WorldModel model = world.model();
    ASSERT_EQ(model.virtualDisplays.size(), 1u);
    const test::sim::SimVirtualDisplay& v = model.virtualDisplays.front();
    EXPECT_EQ(v.id, made.handle->displayID());
    EXPECT_EQ(v.name, "Studio");
    EXPECT_EQ(v.vendor, 0x4F56u);
    EXPECT_EQ(v.product, 0x5653u);
    EXPECT_EQ(v.serial, 77u);
    // HiDPI doubles both maxima: 1920 × 1080 points need 3840 × 2160 pixels.
    EXPECT_EQ(v.maxPixelsWide, 3840u);
    EXPECT_EQ(v.maxPixelsHigh, 2160u);
    // The physical size follows 110 points per inch: 1920 × 25.4 / 110 = 443.345454 mm and 1080 ×
    // 25.4 / 110 = 249.381818 mm.
    EXPECT_NEAR(v.widthMm, 443.345454, 1e-5);
    EXPECT_NEAR(v.heightMm, 249.381818, 1e-5);
    EXPECT_TRUE(v.hiDPI);
    EXPECT_EQ(v.width, 1920);
    EXPECT_EQ(v.height, 1080);
    EXPECT_EQ(v.hz, 60.0);

    // A display like any other: listed with its one mode, named, right of the panel.
    std::optional<OvraDisplay> listed;
    // The display is found in the general listing by the identifier the handle reports.
    for (const OvraDisplay& d : DisplaySystem::list())
        if (d.id == made.handle->displayID())
            listed = d;
    ASSERT_TRUE(listed);
    EXPECT_EQ(listed->name, "Studio");
    ASSERT_TRUE(listed->current);
    EXPECT_EQ(listed->current->width, 1920);
    EXPECT_EQ(listed->current->pixelWidth, 3840);
    EXPECT_EQ(listed->current->pixelHeight, 2160);
    // x = 1512 is the panel's width, so the screen sits right of it at the top.
    EXPECT_EQ(listed->bounds, (Rect{1512, 0, 1920, 1080}));

    // Destroying the handle is what removes the virtual display; the listing drops back to the
    // panel alone.
    made.handle.reset();
    EXPECT_TRUE(world.model().virtualDisplays.empty());
    EXPECT_EQ(DisplaySystem::list().size(), 1u);
}

TEST(VirtualScreenHandle, WithoutTheOptionalSerialSelectorTheSerialIsStillSet)
{
    WorldModel m = oneDisplay();
    m.missing = {"CGVirtualDisplayDescriptor.setSerialNumber:"};
    test::InstalledWorld installed(m);
    installed.world().recordCalls(true);
    Made made = make(1280, 720, false, 9);
    ASSERT_TRUE(made.handle);
    const std::vector<std::string> calls = virtualCalls(installed.world());
    // The missing optional setter is skipped instead of failing the creation; the serial still
    // arrives through setSerialNum:, which the first test shows is called as well.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "CGVirtualDisplayDescriptor.setSerialNumber:"), 0);
    const WorldModel model = installed.world().model();
    ASSERT_EQ(model.virtualDisplays.size(), 1u);
    EXPECT_EQ(model.virtualDisplays.front().serial, 9u);
    // Without HiDPI the maximum width equals the 1280-point width instead of doubling it.
    EXPECT_EQ(model.virtualDisplays.front().maxPixelsWide, 1280u);
    EXPECT_FALSE(model.virtualDisplays.front().hiDPI);
}

TEST(VirtualScreenHandle, EveryFailureReportsItsCodeAndLeavesNoDisplay)
{
    const std::string unsupported = "This version of macOS does not provide the required virtual display controls.";
    const std::string modeFailed = "macOS could not create the requested virtual display mode.";
    const std::string declined =
        "macOS declined this virtual display. Try a smaller size or release another virtual screen.";
    auto raised = [](const std::string& call) {
        return "macOS could not configure the virtual display (" + call + " raised).";
    };
    // missing edits the model before the world is installed, while nothing and raise act on the
    // installed world through failCall, with 0 for a call that answers nothing and 1 for one that
    // raises.
    auto missing = [](std::string name) { return [name](WorldModel& m) { m.missing.insert(name); }; };
    auto nothing = [](std::string call) { return [call](World& w) { w.failCall(call, 0); }; };
    auto raise = [](std::string call) { return [call](World& w) { w.failCall(call, 1); }; };

    // Codes by cause: 1 for a missing class or selector, 2 when an allocation or the mode
    // initializer answers nothing, 3 when the display is refused, limited or answers identifier 0,
    // and 4 when a call raises. The pixel limit row sits one pixel below the 3840 × 2160 backing
    // that 1920 × 1080 HiDPI needs.
    const struct Row {
        const char* what;
        std::function<void(WorldModel&)> model;
        std::function<void(World&)> fault;
        long code;
        std::string sentence;
    } rows[] = {
        {"no descriptor class", missing("CGVirtualDisplayDescriptor"), {}, 1, unsupported},
        {"descriptor without setQueue:", missing("CGVirtualDisplayDescriptor.setQueue:"), {}, 1, unsupported},
        {"no settings class", missing("CGVirtualDisplaySettings"), {}, 1, unsupported},
        {"mode without its initializer", missing("CGVirtualDisplayMode.initWithWidth:height:refreshRate:"), {}, 1,
         unsupported},
        {"display without displayID", missing("CGVirtualDisplay.displayID"), {}, 1, unsupported},
        {"setModes: left out everywhere", missing("setModes:"), {}, 1, unsupported},
        {"descriptor allocation answers nothing", {}, nothing("CGVirtualDisplayDescriptor.init"), 2, modeFailed},
        {"settings allocation answers nothing", {}, nothing("CGVirtualDisplaySettings.init"), 2, modeFailed},
        {"mode initializer answers nothing", {}, nothing("CGVirtualDisplayMode.initWithWidth:height:refreshRate:"), 2,
         modeFailed},
        {"display initializer answers nothing", {}, nothing("CGVirtualDisplay.initWithDescriptor:"), 3, declined},
        {"the world's limit is reached", [](WorldModel& m) { m.virtualLimit = 0; }, {}, 3, declined},
        {"the pixel limit is exceeded", [](WorldModel& m) { m.virtualPixelLimit = 3840 * 2160 - 1; }, {}, 3,
         declined},
        {"settings refused", {}, nothing("CGVirtualDisplay.applySettings:"), 3, declined},
        {"identifier 0", {}, nothing("CGVirtualDisplay.displayID"), 3, declined},
    };
    // Each of these calls, made to raise, adds a row of its own with code 4 and a sentence naming
    // that call.
    const char* raisingCalls[] = {
        "CGVirtualDisplayDescriptor.init",
        "CGVirtualDisplayDescriptor.setName:",
        "CGVirtualDisplayDescriptor.setSerialNumber:",
        "CGVirtualDisplayDescriptor.setSizeInMillimeters:",
        "CGVirtualDisplayDescriptor.setQueue:",
        "CGVirtualDisplayMode.initWithWidth:height:refreshRate:",
        "CGVirtualDisplaySettings.init",
        "CGVirtualDisplaySettings.setHiDPI:",
        "CGVirtualDisplaySettings.setModes:",
        "CGVirtualDisplay.initWithDescriptor:",
        "CGVirtualDisplay.applySettings:",
        "CGVirtualDisplay.displayID",
    };
    // rows is a fixed array, so it is copied into a vector before the raising rows are appended.
    std::vector<Row> all(std::begin(rows), std::end(rows));
    for (const char* call : raisingCalls)
        all.push_back({call, {}, raise(call), 4, raised(call)});

    // Each row gets a fresh world: model edits must happen before installation and faults after,
    // since failCall acts on the installed world.
    for (const Row& row : all) {
        SCOPED_TRACE(row.what);
        WorldModel m = oneDisplay();
        if (row.model)
            row.model(m);
        test::InstalledWorld installed(m);
        if (row.fault)
            row.fault(installed.world());
        Made made = make();
        EXPECT_FALSE(made.handle);
        ASSERT_TRUE(made.error);
        EXPECT_EQ(made.error->domain(), "Ovralis.VirtualScreens");
        EXPECT_EQ(made.error->code(), row.code);
        EXPECT_EQ(made.error->what(), row.sentence);
        // Whatever step failed, no half-made display stays in the world or in the listing.
        EXPECT_TRUE(installed.world().model().virtualDisplays.empty());
        EXPECT_EQ(DisplaySystem::list().size(), 1u);
    }
}

TEST(VirtualScreenHandle, AFailureWithoutAnErrorPlaceStillFailsQuietly)
{
    WorldModel m = oneDisplay();
    m.missing = {"CGVirtualDisplay"};
    test::InstalledWorld installed(m);
    // With nullptr as the error place, a missing CGVirtualDisplay class still yields no handle and
    // no crash.
    EXPECT_FALSE(OVVirtualScreenHandle::initWithName("x", 800, 600, false, 1, nullptr));
    // Clearing the missing set lets the second attempt get as far as applySettings:, which then
    // raises.
    installed.world().edit([](WorldModel& model) { model.missing.clear(); });
    installed.world().failCall("CGVirtualDisplay.applySettings:", 1);
    EXPECT_FALSE(OVVirtualScreenHandle::initWithName("x", 800, 600, false, 1, nullptr));
    // The display created by initWithDescriptor: before that raise is gone again.
    EXPECT_TRUE(installed.world().model().virtualDisplays.empty());
}

TEST(VirtualScreenHandle, HasMethodsAsksTheClassAndEverySelector)
{
    WorldModel m = oneDisplay();
    m.missing = {"CGVirtualDisplaySettings.setHiDPI:"};
    test::InstalledWorld installed(m);
    // An empty selector list only asks whether the class exists; with a list every selector must
    // be answered, so the missing setHiDPI: makes the pair fail.
    EXPECT_TRUE(OVHasMethods("CGVirtualDisplaySettings", {}));
    EXPECT_TRUE(OVHasMethods("CGVirtualDisplaySettings", {"setModes:"}));
    EXPECT_FALSE(OVHasMethods("CGVirtualDisplaySettings", {"setModes:", "setHiDPI:"}));
    EXPECT_FALSE(OVHasMethods("NoSuchClass", {}));
    // A selector of another class is not answered.
    EXPECT_FALSE(OVHasMethods("CGVirtualDisplayMode", {"setModes:"}));
}

} // namespace
} // namespace vantile

/*
 * Tests native HDR switching in ImageAdjustments on a simulated world whose clock is the virtual
 * scheduler's time, so every finishing time can be checked exactly. HdrRig points the world clock
 * at scheduler.now(), records world calls and reconciles once. start() spawns a coroutine that
 * awaits setHDR and records both the outcome message ("" on success, otherwise the exception text)
 * and the virtual time it ended. Tests advance virtual time, then check the outcome, the number of
 * hdrSetEnabled calls and switchingHDR(). switchingHDR() must be empty once no switch is running.
 */
#include "picture/image_adjustments.h"
#include "picture/native_hdr.h"

#include "async/virtual_scheduler.h"
#include "display/display_state.h"

#include "support/worlds.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace vantile {
namespace {

using namespace std::chrono_literals;
using test::display;
using test::mode;
namespace sim = platform::sim;

const std::string kUnavailable = "Native HDR control is unavailable.";
const std::string kNoSwitch = "This display mode has no native HDR switch.";
const std::string kHdrUnconfirmed = "The simulated world did not confirm the requested HDR mode for this display.";
const std::string kCancelled = "The operation was cancelled.";

// A (1) and C (3) can switch native HDR; B (2) cannot.
sim::WorldModel hdrWorld()
{
    sim::WorldModel m;
    // Each display takes its id as its serial number and sits 100 to the right of the one before.
    for (DisplayID id : {1u, 2u, 3u}) {
        sim::SimDisplay d = display(id);
        d.serial = id;
        d.modes = {mode(1, 100, 60, 100, 60, 60)};
        d.currentMode = 1;
        d.origin = {double(id - 1) * 100, 0};
        if (id != 2)
            d.hdr = sim::SimHDR{};
        m.displays.push_back(d);
    }
    return m;
}

// message stays nullopt while a switch is still running, and at stays -1 ms until it ends.
struct Outcome {
    std::optional<std::string> message; // empty text: succeeded
    std::chrono::milliseconds at{-1};
};

struct HdrRig {
    async::VirtualScheduler scheduler;
    // scope is declared after scheduler, so it is built from a scheduler that already exists and
    // is destroyed before it.
    async::ScopedScheduler scope{scheduler};
    test::InstalledWorld installed;
    sim::World& world;
    // Held through a pointer so AnOwnerGoneWhileItPollsEndsTheSwitchQuietly can destroy it in the
    // middle of a switch.
    std::unique_ptr<ImageAdjustments> images = std::make_unique<ImageAdjustments>();

    explicit HdrRig(const std::function<void(sim::WorldModel&)>& change = {})
        : installed([&] {
            sim::WorldModel m = hdrWorld();
            if (change)
                change(m);
            return m;
        }())
        , world(installed.world())
    {
        // The world reads time as a count of virtual milliseconds.
        world.setClock([this] { return std::int64_t(scheduler.now().count()); });
        world.recordCalls(true);
        images->reconcile(DisplaySystem::list());
    }

    OvraDisplay listed(DisplayID id)
    {
        for (const OvraDisplay& d : DisplaySystem::list())
            if (d.id == id)
                return d;
        ADD_FAILURE() << "display " << id << " is not listed";
        return {};
    }

    struct Switch {
        async::TaskHandle task;
        std::shared_ptr<Outcome> outcome;
    };
    Switch start(bool on, const OvraDisplay& d)
    {
        auto outcome = std::make_shared<Outcome>();
        ImageAdjustments* target = images.get();
        // The coroutine copies on, d and the shared outcome, but holds images only as a raw
        // pointer, so destroying the rig's object is not held off by a running switch.
        auto body = [this, target, on, d, outcome]() -> async::Task<> {
            try {
                co_await target->setHDR(on, d);
                outcome->message = "";
            } catch (const std::exception& e) {
                outcome->message = e.what();
            }
            // The end time is recorded on success and on failure alike.
            outcome->at = scheduler.now();
        };
        return {async::spawn(std::move(body)), outcome};
    }
    std::size_t switchCalls()
    {
        std::size_t n = 0;
        for (const std::string& call : world.calls())
            n += call.rfind("hdrSetEnabled", 0) == 0;
        return n;
    }
};

TEST(NativeHDR, SwitchesAndConfirmsByPolling)
{
    struct Case {
        const char* what;
        std::function<void(sim::WorldModel&)> world;
        std::function<void(HdrRig&)> before;
        std::function<void(OvraDisplay&)> value;
        bool on;
        std::string message;
        std::chrono::milliseconds at;
        std::size_t switches;
    };
    // The expected end times fit a check every 150 ms up to 3000 ms. A switch shown after 100 ms
    // is seen at 150, one at 600 is seen at 600, one at exactly 3000 is still accepted, and one at
    // 3001 fails at 3000. Refusals made before the switch call end at 0 ms.
    const Case cases[] = {
        {"a name missing", [](sim::WorldModel& m) { m.missing.insert("SLSDisplayIsHDRModeEnabled"); }, {}, {}, true,
         kUnavailable, 0ms, 0},
        {"the library missing",
         [](sim::WorldModel& m) { m.missing.insert("/System/Library/PrivateFrameworks/SkyLight.framework/SkyLight"); },
         {}, {}, true, kUnavailable, 0ms, 0},
        {"a display value that mirrors", {}, {}, [](OvraDisplay& d) { d.mirrorSource = 2; }, true, kUnavailable, 0ms,
         0},
        {"in a mirror set", [](sim::WorldModel& m) { m.find(2)->mirrorSource = 1; }, {}, {}, true, kNoSwitch, 0ms, 0},
        {"under another key", {}, {}, [](OvraDisplay& d) { d.key = "session-1-0-0-9"; }, true, kNoSwitch, 0ms, 0},
        {"no support", [](sim::WorldModel& m) { m.find(1)->hdr->supported = false; }, {}, {}, true, kNoSwitch, 0ms, 0},
        {"a non-answer", [](sim::WorldModel& m) { m.find(1)->hdr->answer = 2; }, {}, {}, true, kNoSwitch, 0ms, 0},
        {"already on", [](sim::WorldModel& m) { m.find(1)->hdr->enabled = true; }, {}, {}, true, "", 0ms, 0},
        {"already off", {}, {}, {}, false, "", 0ms, 0},
        {"a refused switch", {}, [](HdrRig& r) { r.world.failCall("hdrSetEnabled", 1004); }, {}, true,
         "The simulated world rejected the HDR mode change (error 1004).", 0ms, 1},
        {"shown at once", {}, {}, {}, true, "", 0ms, 1},
        {"shown after 600 ms", [](sim::WorldModel& m) { m.find(1)->hdr->switchDelayMs = 600; }, {}, {}, true, "",
         600ms, 1},
        {"turned off after 100 ms",
         [](sim::WorldModel& m) {
             m.find(1)->hdr->enabled = true;
             m.find(1)->hdr->switchDelayMs = 100;
         },
         {}, {}, false, "", 150ms, 1},
        {"never shown", [](sim::WorldModel& m) { m.find(1)->hdr->switchNeverShows = true; }, {}, {}, true,
         kHdrUnconfirmed, 3000ms, 1},
        {"shown too late", [](sim::WorldModel& m) { m.find(1)->hdr->switchDelayMs = 3001; }, {}, {}, true,
         kHdrUnconfirmed, 3000ms, 1},
        {"shown at the last check", [](sim::WorldModel& m) { m.find(1)->hdr->switchDelayMs = 3000; }, {}, {}, true,
         "", 3000ms, 1},
        {"the display going offline", [](sim::WorldModel& m) { m.find(1)->hdr->switchDelayMs = 600; },
         [](HdrRig& r) {
             // The display goes offline at 300 ms, before its switch shows at 600 ms, so the
             // switch is never confirmed and fails at 3000 ms.
             r.scheduler.postAfter(300ms, [&r] { r.world.edit([](sim::WorldModel& m) { m.find(1)->online = false; }); });
         },
         {}, true, kHdrUnconfirmed, 3000ms, 1},
    };
    for (const Case& c : cases) {
        HdrRig rig(c.world);
        if (c.before)
            c.before(rig);
        OvraDisplay d = rig.listed(1);
        if (c.value)
            c.value(d);
        // Clearing the calls leaves only the ones made by this switch to be counted.
        rig.world.clearCalls();
        auto run = rig.start(c.on, d);
        // 4000 ms is past the 3000 ms limit, so every case has finished.
        rig.scheduler.advance(4000ms);
        EXPECT_EQ(run.outcome->message, c.message) << c.what;
        EXPECT_EQ(run.outcome->at, c.at) << c.what;
        EXPECT_EQ(rig.switchCalls(), c.switches) << c.what;
        EXPECT_TRUE(rig.images->switchingHDR().empty()) << c.what;
    }
}

// A second switch of display 1 at 150 ms is refused while the first is still checking. Display 3
// switches in the meantime without interference.
TEST(NativeHDR, ASecondSwitchOfTheSameDisplayIsRefusedWhileTheFirstPolls)
{
    HdrRig rig([](sim::WorldModel& m) {
        m.find(1)->hdr->switchDelayMs = 600;
        m.find(3)->hdr->switchDelayMs = 300;
    });
    auto first = rig.start(true, rig.listed(1));
    rig.scheduler.advance(150ms);
    auto second = rig.start(false, rig.listed(1));
    auto other = rig.start(true, rig.listed(3));
    rig.scheduler.advance(10ms);
    EXPECT_EQ(second.outcome->message, "An HDR mode change is in progress.");
    // The first switch, due at 600 ms, has not ended by 160 ms.
    EXPECT_FALSE(first.outcome->message);
    // Another display switches meanwhile.
    rig.scheduler.advance(1000ms);
    EXPECT_EQ(first.outcome->message, "");
    EXPECT_EQ(first.outcome->at, 600ms);
    EXPECT_EQ(other.outcome->message, "");
    EXPECT_EQ(rig.images->hdrEnabled(rig.listed(1)), true);
    EXPECT_TRUE(rig.images->switchingHDR().empty());
}

TEST(NativeHDR, ACancelledSwitchFreesItsDisplay)
{
    HdrRig rig([](sim::WorldModel& m) { m.find(1)->hdr->switchDelayMs = 600; });
    auto run = rig.start(true, rig.listed(1));
    // At 300 ms the switch is still checking, so display 1 is listed as switching.
    rig.scheduler.advance(300ms);
    EXPECT_EQ(rig.images->switchingHDR().size(), 1u);
    run.task.cancel();
    rig.scheduler.runUntilIdle();
    EXPECT_EQ(run.outcome->message, kCancelled);
    EXPECT_TRUE(rig.images->switchingHDR().empty());
    // The accepted switch still shows; asking again finds it done.
    rig.scheduler.advance(300ms);
    auto again = rig.start(true, rig.listed(1));
    rig.scheduler.runUntilIdle();
    EXPECT_EQ(again.outcome->message, "");
    EXPECT_EQ(rig.switchCalls(), 1u);
}

TEST(NativeHDR, AnOwnerGoneWhileItPollsEndsTheSwitchQuietly)
{
    HdrRig rig([](sim::WorldModel& m) { m.find(1)->hdr->switchNeverShows = true; });
    auto run = rig.start(true, rig.listed(1));
    rig.scheduler.advance(300ms);
    // The owner is destroyed at 300 ms. The switch ends as cancelled at the next check, 450 ms.
    rig.images.reset();
    rig.scheduler.advance(4000ms);
    EXPECT_EQ(run.outcome->message, kCancelled);
    EXPECT_EQ(run.outcome->at, 450ms);
}

TEST(NativeHDR, StateIsReadOnlyForIndividualDisplaysThatAnswer)
{
    struct Case {
        const char* what;
        std::function<void(sim::WorldModel&)> world;
        DisplayID id;
        std::optional<bool> state;
    };
    // hdrEnabled gives nullopt for a non-answer, for a display without support or without native
    // HDR, for either side of a mirror, and when the switch function is missing.
    const Case cases[] = {
        {"off", {}, 1, false},
        {"on", [](sim::WorldModel& m) { m.find(1)->hdr->enabled = true; }, 1, true},
        {"a non-answer", [](sim::WorldModel& m) { m.find(1)->hdr->answer = -1; }, 1, std::nullopt},
        {"no support", [](sim::WorldModel& m) { m.find(1)->hdr->supported = false; }, 1, std::nullopt},
        {"no native HDR", {}, 2, std::nullopt},
        {"a mirror", [](sim::WorldModel& m) { m.find(3)->mirrorSource = 1; }, 3, std::nullopt},
        {"mirrored", [](sim::WorldModel& m) { m.find(3)->mirrorSource = 1; }, 1, std::nullopt},
        {"the switch missing", [](sim::WorldModel& m) { m.missing.insert("SLSDisplaySetHDRModeEnabled"); }, 1,
         std::nullopt},
    };
    for (const Case& c : cases) {
        HdrRig rig(c.world);
        EXPECT_EQ(rig.images->hdrEnabled(rig.listed(c.id)), c.state) << c.what;
        // NativeHDR::system() is null only in the case where the switch function's name is
        // missing.
        EXPECT_EQ(NativeHDR::system() != nullptr, std::string(c.what) != "the switch missing") << c.what;
    }
}

} // namespace
} // namespace vantile

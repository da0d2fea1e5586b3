/*
 * Tests for the simulated screen capture: the world keys for capture access and shareable
 * displays, access checks, the list of shareable content, frame delivery from a stream, and the
 * synthetic test picture. Rig replaces capture delivery with a time-ordered multimap and a clock
 * the test advances. runUntil runs due work in time order and sets now to each item's time, so
 * work scheduled while running also runs if it falls within the limit. The stream test depends on
 * this: frames arrive as the clock moves, and after a stop nothing is left in the list.
 */
#include "platform/sim/capture_picture.h"
#include "platform/sim/sim_platform.h"
#include "platform/sim/world_json.h"

#include "support/worlds.h"

#include <gtest/gtest.h>

#include <map>
#include <unistd.h>

namespace vantile {
namespace {

namespace sim = platform::sim;
using platform::CaptureSample;
using platform::FrameRef;
using platform::sim::CapturePicture;

// Parsing then serializing keeps the access mode, the still-picture flag and a display's shareable
// flag. The misspelled key acess and the unknown value maybe both throw.
TEST(SimCaptureWorld, KeysReadWriteAndRefuseTypos)
{
    const sim::WorldModel m = sim::parseWorld(R"({"capture": {"access": "onRequest", "stillPicture": true},
        "displays": [{"id": 1, "shareable": false}]})");
    EXPECT_EQ(m.captureAccess, sim::CaptureAccess::OnRequest);
    EXPECT_TRUE(m.captureStill);
    EXPECT_FALSE(m.displays[0].shareable);
    const sim::WorldModel back = sim::parseWorld(sim::serializeWorld(m));
    EXPECT_EQ(back.captureAccess, sim::CaptureAccess::OnRequest);
    EXPECT_TRUE(back.captureStill);
    EXPECT_FALSE(back.displays[0].shareable);
    EXPECT_THROW(sim::parseWorld(R"({"capture": {"acess": "denied"}})"), sim::WorldFormatError);
    EXPECT_THROW(sim::parseWorld(R"({"capture": {"access": "maybe"}})"), sim::WorldFormatError);
}

// The check answers yes only with access granted; the request also when access comes on request.
TEST(SimCapture, AccessTable)
{
    // Each row gives an access mode and the expected answers of the check and of the request.
    const struct {
        sim::CaptureAccess access;
        bool preflight, request;
    } cases[] = {{sim::CaptureAccess::Granted, true, true}, {sim::CaptureAccess::OnRequest, false, true}, {sim::CaptureAccess::Denied, false, false}};
    for (const auto& c : cases) {
        sim::WorldModel m;
        m.captureAccess = c.access;
        auto world = sim::World::inMemory(m);
        sim::SimPlatform platform(world);
        EXPECT_EQ(platform.screenCapture().preflightAccess(), c.preflight);
        EXPECT_EQ(platform.screenCapture().requestAccess(), c.request);
        // With an injected captureRequest failure, the request answers false whatever the access
        // mode.
        world->failCall("captureRequest", -1);
        EXPECT_FALSE(platform.screenCapture().requestAccess());
    }
}

// Work delivered "later" waits in a list that the test runs by hand.
struct Rig {
    std::shared_ptr<sim::World> world;
    sim::SimPlatform platform;
    std::multimap<std::int64_t, std::function<void()>> due;
    std::int64_t now = 0;

    explicit Rig(sim::WorldModel m) : world(sim::World::inMemory(std::move(m))), platform(world)
    {
        world->setClock([this] { return now; });
        // The delay counts from the rig's current time, not from zero.
        platform.screenCapture().setDelivery([this](std::int64_t delay, std::function<void()> work) { due.emplace(now + delay, std::move(work)); });
    }
    void runUntil(std::int64_t until)
    {
        // Equal times run in insertion order, since a multimap keeps equal keys in the order they
        // were added.
        while (!due.empty() && due.begin()->first <= until) {
            auto it = due.begin();
            now = it->first;
            auto work = std::move(it->second);
            due.erase(it);
            work();
        }
        // Even with nothing due, the clock ends at until, so it always moves by the full span.
        now = until;
    }
};

// Display 7 is listed with width 1600. Display 8 is marked not shareable, so content leaves it
// out.
sim::WorldModel oneDisplay()
{
    sim::WorldModel m;
    sim::SimDisplay d = test::display(7);
    d.modes = {test::mode(1, 1600, 900, 3200, 1800, 60)};
    d.currentMode = 1;
    sim::SimDisplay hidden = test::display(8);
    hidden.modes = {test::mode(2, 800, 600, 800, 600, 60)};
    hidden.currentMode = 2;
    hidden.origin = {1600, 0};
    hidden.shareable = false;
    m.displays = {d, hidden};
    return m;
}

TEST(SimCapture, ShareableContentListsDisplaysAndThisProcess)
{
    Rig rig(oneDisplay());
    std::optional<platform::ShareableContent> content;
    rig.platform.screenCapture().shareableContent(false, false, [&](auto c, auto) { content = c; });
    // No answer arrives until the rig runs due work.
    EXPECT_FALSE(content) << "answered on a later turn";
    rig.runUntil(0);
    ASSERT_TRUE(content);
    ASSERT_EQ(content->displays.size(), 1u);
    EXPECT_EQ(content->displays[0].id, 7u);
    EXPECT_EQ(content->displays[0].width, 1600);
    ASSERT_EQ(content->applications.size(), 1u);
    // The only application listed is this test process itself.
    EXPECT_EQ(content->applications[0].processID, ::getpid());
}

// Pictures at the configured size from a pool of three buffers: while the receiver holds all
// three, frames are dropped; once it lets go, pictures come again.
TEST(SimCapture, FramesComeFromAPoolOfThree)
{
    Rig rig(oneDisplay());
    platform::CaptureConfiguration config;
    config.width = 800;
    config.height = 450;
    config.minimumFrameInterval = 1.0 / 30;
    auto stream = rig.platform.screenCapture().makeStream({7, {}, {}, true}, config, [](const platform::CaptureError&) {});
    std::vector<CaptureSample> held;
    stream->addScreenOutput([&](const CaptureSample& s) { held.push_back(s); });
    std::optional<std::optional<platform::CaptureError>> started;
    stream->startCapture([&](auto e) { started = e; });
    rig.runUntil(0);
    ASSERT_TRUE(started && !*started);
    rig.runUntil(1000);
    const auto& counters = rig.platform.screenCapture().counters();
    EXPECT_EQ(held.size(), 3u);
    EXPECT_EQ(counters.dropped, 31 - 3); // the first frame at the start, then 30 a second
    ASSERT_TRUE(held[0].image);
    EXPECT_EQ(held[0].image->width, 800);
    EXPECT_EQ(held[0].image->height, 450);
    // A status that is not a number turns into -1, so the check fails instead of dereferencing an
    // empty value.
    EXPECT_EQ(platform::asNumber(*held[0].status) ? int(*platform::asNumber(*held[0].status)) : -1, platform::framestatus::kStarted);
    EXPECT_EQ(int(*platform::asNumber(*held[1].status)), platform::framestatus::kComplete);
    // Distinct images show that the samples came from different buffers of the pool.
    EXPECT_NE(held[0].image, held[1].image);

    // Releasing all three lets another three arrive within 100 ms. Keeping one still leaves room
    // for at least two more in the next 100 ms.
    held.clear();
    rig.runUntil(1100);
    EXPECT_EQ(held.size(), 3u);
    held.erase(held.begin(), held.begin() + 2); // keep one, as a picture view does
    const int before = counters.frames;
    rig.runUntil(1200);
    EXPECT_GE(counters.frames - before, 2);

    bool stopped = false;
    // The stop callback gets no error, so stopped becomes true.
    stream->stopCapture([&](auto e) { stopped = !e; });
    rig.runUntil(1300);
    EXPECT_TRUE(stopped);
    EXPECT_EQ(counters.running, 0);
    EXPECT_TRUE(rig.due.empty()) << "no frames after the stop";
}

// The corner markers tell each corner apart, and the bar moves from frame to frame.
TEST(CapturePicture, CornersAndMovingBar)
{
    platform::FrameBuffer a, b;
    a.width = b.width = 640;
    a.height = b.height = 360;
    CapturePicture picture;
    const sim::PictureScene scene{1, 1280, 720, 24};
    picture.render(scene, 0, a);
    picture.render(scene, 10, b);
    // Pixels are stored row by row. For example, (639, 359) is index 359*640+639 = 230399, the
    // last pixel of a 640x360 buffer.
    auto at = [](const platform::FrameBuffer& f, int x, int y) { return f.pixels[std::size_t(y) * std::size_t(f.width) + std::size_t(x)]; };
    EXPECT_EQ(at(a, 0, 0), CapturePicture::kTopLeft);
    EXPECT_EQ(at(a, 639, 0), CapturePicture::kTopRight);
    EXPECT_EQ(at(a, 639, 359), CapturePicture::kBottomRight);
    EXPECT_EQ(at(a, 0, 359), CapturePicture::kBottomLeft);
    // The red marker is the largest, the yellow one the smallest.
    const int side = CapturePicture::markerSide(640, 360);
    // The top-left marker fills its whole side-by-side square, so its far inner pixel still has
    // the marker colour.
    EXPECT_EQ(at(a, side - 1, side - 1), CapturePicture::kTopLeft);
    // A third of side in from the bottom-left corner the colour differs, so that marker is smaller
    // than the top-left one.
    EXPECT_NE(at(a, side / 3, 359 - side / 3), CapturePicture::kBottomLeft);
    // Frame 10: the bar stands 80 points (40 pixels) further right, below the menu bar.
    EXPECT_EQ(at(b, 42, 200), CapturePicture::kBar);
    EXPECT_NE(at(a, 42, 200), CapturePicture::kBar);
    // Four bytes per pixel: 640*4 = 2560 bytes per row.
    EXPECT_EQ(a.bytesPerRow, 640u * 4);
}

} // namespace
} // namespace vantile

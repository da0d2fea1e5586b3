// Display streams on GNOME: the compositor's screencast of a monitor, consumed over PipeWire,
// against a headless mutter (one 1280x720 monitor, Meta-0) with PipeWire and its session
// manager on a private session bus, and a Wayland client drawing on the monitor.
#include "platform/display_services.h"

#ifdef VANTILE_HAVE_GNOME_SCREENCAST

#include "platform/gnome/gnome_platform.h"
#include "platform/gnome/screencast/gnome_screen_capture.h"
#include "platform/gnome/screencast/mutter_screencast.h"
#include "platform/pipewire/pipewire_stream.h"
#include "support/mutter_session.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <spa/param/video/raw.h>

#include <chrono>
#include <functional>
#include <thread>
#include <unistd.h>

namespace vantile::platform::gnome::capture_test {
namespace {

using Clock = std::chrono::steady_clock;

// This is the only monitor the screencast session has.
const DisplayID kMeta0 = connectorIdentifier("Meta-0");

// Runs the event loop until `done` or ten seconds.
bool until(const std::function<bool()>& done, int ms = 10000)
{
    // done is checked before each round. Each round handles events for at most 20 ms, then sleeps
    // 2 ms.
    const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (Clock::now() >= deadline)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

void runFor(int ms)
{
    // The condition never holds, so this runs the event loop for the whole ms and the false result
    // is ignored.
    until([] { return false; }, ms);
}

class GnomeScreenCaptureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string why;
        session_ = test::MutterSession::start({"1280x720"}, &why, true);
        if (!session_)
            GTEST_SKIP() << "The GNOME screencast tests need a headless mutter with PipeWire: " << why;
        platform_ = GnomePlatform::open(session_->address(), &why);
        ASSERT_TRUE(platform_) << why;
        // The screencast is attached after the platform opens, because it needs the platform's bus
        // and the session's PipeWire remote.
        platform_->setScreencast(makeMutterScreencast(platform_->bus(), session_->pipewireRemote()));
    }
    void TearDown() override { platform_.reset(); }

    // A Wayland client that redraws a pattern in a window of its own on every frame.
    void startClient() { ASSERT_TRUE(session_->startClient({"weston-simple-shm"})); }

    std::unique_ptr<test::MutterSession> session_;
    std::unique_ptr<GnomePlatform> platform_;
};

CaptureConfiguration configuration(int width, int height, double rate)
{
    CaptureConfiguration c;
    c.width = width;
    c.height = height;
    // The rate is turned into an interval in seconds: 30 gives about 0.033.
    c.minimumFrameInterval = 1 / rate;
    return c;
}

TEST_F(GnomeScreenCaptureTest, AMonitorIsStreamedAtTheAskedRateAndSize)
{
    // argc must outlive the QCoreApplication, which keeps a reference to it.
    int argc = 1;
    char name[] = "tests";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    ScreenCapture& capture = platform_->screenCapture();

    std::optional<ShareableContent> content;
    bool answered = false;
    // The callback sets answered last, so until() sees content already stored.
    capture.shareableContent(false, false, [&](std::optional<ShareableContent> c, std::optional<CaptureError> e) {
        EXPECT_FALSE(e);
        content = std::move(c);
        answered = true;
    });
    ASSERT_TRUE(until([&] { return answered; }));
    ASSERT_TRUE(content);
    ASSERT_EQ(content->displays.size(), 1u);
    EXPECT_EQ(content->displays[0].id, kMeta0);
    EXPECT_EQ(content->displays[0].width, 1280);
    ASSERT_FALSE(content->applications.empty());
    // The first application listed is the test process itself.
    EXPECT_EQ(content->applications[0].processID, ::getpid());

    startClient();
    std::optional<CaptureError> stopped;
    // The error handler records any stop that the stream reports by itself.
    auto stream = capture.makeStream({kMeta0, {}, {}, true}, configuration(1280, 720, 30),
                                     [&](const CaptureError& e) { stopped = e; });
    std::vector<int> statuses;
    FrameRef last;
    // An empty result means the output was added. Each sample's status holds a double, and the
    // recorded value is cast to int.
    ASSERT_FALSE(stream->addScreenOutput([&](const CaptureSample& sample) {
        statuses.push_back(int(std::get<double>(*sample.status)));
        last = sample.image;
    }));
    // The outer optional records that the callback ran; the inner one holds an error, if there was
    // one.
    std::optional<std::optional<CaptureError>> started;
    stream->startCapture([&](std::optional<CaptureError> e) { started = e; });
    ASSERT_TRUE(until([&] { return started.has_value(); }));
    ASSERT_FALSE(*started) << (*started)->message;
    ASSERT_TRUE(until([&] { return statuses.size() >= 2; })) << "no frames while the client draws";
    // The first sample is kStarted, and later ones are kComplete.
    EXPECT_EQ(statuses.front(), framestatus::kStarted);
    EXPECT_EQ(statuses.back(), framestatus::kComplete);

    // The client redraws on every frame of the monitor; the stream delivers at most thirty a
    // second (fewer where the compositor, painting in software here, cannot keep up: on a busy
    // machine of two cores, as few as three).
    const auto rate = [&] {
        // The first 500 ms lets the rate settle. Samples are then counted over 2 seconds, so 60
        // samples give 30 a second.
        runFor(500);
        const std::size_t before = statuses.size();
        runFor(2000);
        return double(statuses.size() - before) / 2;
    };
    const double perSecond = rate();
    EXPECT_GE(perSecond, 1);
    // The limit of 33 leaves some slack above the 30 that was asked for.
    EXPECT_LE(perSecond, 33);

    // The monitor's picture: the client's window, framed in white, on the compositor's blue
    // background.
    ASSERT_TRUE(last);
    EXPECT_EQ(last->width, 1280);
    EXPECT_EQ(last->height, 720);
    // A pixel counts as white when its low 24 bits are all set, whatever its top byte is.
    const auto white = [](const FrameBuffer& frame) {
        std::size_t n = 0;
        for (std::size_t i = 0; i < frame.pixels.size(); ++i)
            n += (frame.pixels[i] & 0xffffff) == 0xffffff;
        return n;
    };
    EXPECT_GT(white(*last), 15000u) << "the client's window shows";
    EXPECT_LT(white(*last), 25000u);
    // The corner pixel is the background, not the white frame.
    EXPECT_NE(last->pixels[0] & 0xffffff, 0xffffffu);

    // A slower rate is kept to.
    bool slower = false;
    stream->updateConfiguration(configuration(1280, 720, 5), [&](std::optional<CaptureError>) { slower = true; });
    ASSERT_TRUE(until([&] { return slower; }));
    const double slow = rate();
    EXPECT_GE(slow, 1);
    // The limit of 5.6 leaves slack above the 5 a second that was asked for.
    EXPECT_LE(slow, 5.6);

    // Another size: the frames follow, scaled from the monitor's.
    bool updated = false;
    stream->updateConfiguration(configuration(640, 360, 30), [&](std::optional<CaptureError> e) {
        EXPECT_FALSE(e);
        updated = true;
    });
    // The wait lasts until delivered frames have the new size, not just until the update is
    // acknowledged.
    ASSERT_TRUE(until([&] { return updated && last && last->width == 640 && last->height == 360; }));
    // And back: the monitor's own size again, its buffers handed on as they are.
    updated = false;
    stream->updateConfiguration(configuration(1280, 720, 30), [&](std::optional<CaptureError>) { updated = true; });
    // Delivered frames have Meta-0's own size and the white window again.
    ASSERT_TRUE(until([&] { return updated && last->width == 1280 && white(*last) > 15000u; }));

    bool halted = false;
    stream->stopCapture([&](std::optional<CaptureError> e) {
        EXPECT_FALSE(e);
        halted = true;
    });
    ASSERT_TRUE(until([&] { return halted; }));
    // No sample may arrive during the 300 ms after stopping.
    const std::size_t atStop = statuses.size();
    runFor(300);
    EXPECT_EQ(statuses.size(), atStop);
    // Stopping on request does not go through the error handler.
    EXPECT_FALSE(stopped);
    // A frame still held outlives its stream.
    stream.reset();
    runFor(100);
    // The frame held in last is still readable after its stream has been destroyed.
    EXPECT_GT(white(*last), 15000u);
}

TEST_F(GnomeScreenCaptureTest, AStillMonitorSendsItsPictureOnceAndTheStreamOfAMissingMonitorFails)
{
    int argc = 1;
    char name[] = "tests";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    ScreenCapture& capture = platform_->screenCapture();
    // No client draws here, so the monitor's picture does not change.
    auto stream = capture.makeStream({kMeta0, {}, {}, true}, configuration(1280, 720, 60), [](const CaptureError&) {});
    int frames = 0;
    // Only samples that carry an image are counted.
    stream->addScreenOutput([&](const CaptureSample& sample) { frames += sample.image != nullptr; });
    std::optional<std::optional<CaptureError>> started;
    stream->startCapture([&](std::optional<CaptureError> e) { started = e; });
    ASSERT_TRUE(until([&] { return started.has_value(); }));
    ASSERT_FALSE(*started);
    ASSERT_TRUE(until([&] { return frames >= 1; }));
    runFor(1000);
    EXPECT_LE(frames, 3) << "nothing moves on the monitor";

    // 12345 is not the identifier of a connector in this session.
    auto missing = capture.makeStream({12345, {}, {}, true}, configuration(640, 480, 30), [](const CaptureError&) {});
    std::optional<std::optional<CaptureError>> refused;
    missing->startCapture([&](std::optional<CaptureError> e) { refused = e; });
    ASSERT_TRUE(until([&] { return refused.has_value(); }));
    ASSERT_TRUE(*refused);
    EXPECT_EQ((*refused)->message, "The captured display was switched off or disconnected.");
}

TEST(PipeWirePointer, BitmapsOfEachByteOrderBecomeARGBWords)
{
    // The 4 bytes are one pixel, given with a row stride of 4 bytes.
    const std::uint8_t pixel[4] = {0x10, 0x20, 0x30, 0x80};
    struct Case {
        std::uint32_t format;
        std::uint32_t word;
    };
    // Each byte is placed in a 0xAARRGGBB word according to the format. For RGBA, R = 10, G = 20,
    // B = 30 and A = 80 give 0x80102030. For ABGR, A = 10, B = 20, G = 30 and R = 80 give
    // 0x10803020.
    for (const Case& c : {Case{SPA_VIDEO_FORMAT_RGBA, 0x80102030u}, Case{SPA_VIDEO_FORMAT_BGRA, 0x80302010u},
                          Case{SPA_VIDEO_FORMAT_ARGB, 0x10203080u}, Case{SPA_VIDEO_FORMAT_ABGR, 0x10803020u}}) {
        const auto words = pipewire::pointerWords(c.format, pixel, 1, 1, 4);
        ASSERT_TRUE(words);
        EXPECT_EQ(words->at(0), c.word) << c.format;
    }
    // A format with no alpha channel gives no words.
    EXPECT_FALSE(pipewire::pointerWords(SPA_VIDEO_FORMAT_BGRx, pixel, 1, 1, 4));
    // A width of 2 needs 8 bytes per row, but the stride is only 4.
    EXPECT_FALSE(pipewire::pointerWords(SPA_VIDEO_FORMAT_RGBA, pixel, 2, 1, 4)) << "rows shorter than the width";
}

} // namespace
} // namespace vantile::platform::gnome::capture_test

#endif

// Capture of an output of a real X server (Xorg with the dummy video driver): a known pattern
// drawn on the server shows in the stream window, through shared memory and through GetImage.
#include "platform/display_services.h"

#ifdef VANTILE_HAVE_X11_PLATFORM

#include "platform/local_process.h"
#include "platform/x11/x11_platform.h"
#include "platform/x11/x11_screen_capture.h"
#include "stream/display_streams.h"
#include "stream/window/stream_canvas.h"
#include "stream/window/stream_window.h"
#include "virtual/ov_virtual_screen_handle.h"

#include "support/dummy_x_server.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vantile {
namespace {

using platform::x11::X11Platform;
using platform::x11::X11ScreenCapture;

// The pattern on the captured output (1024 × 768 at 1024, 0): four quarters.
constexpr std::uint32_t kRed = 0xd02020, kGreen = 0x20c040, kBlue = 0x2040e0, kYellow = 0xf0e020;
// What the other output (at the origin) shows.
constexpr std::uint32_t kGrey = 0x808080;
constexpr int kLeft = 1024, kWidth = 1024, kHeight = 768;

bool waitFor(const std::function<bool()>& done, int ms = 10000)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

void pumpCapture(int ms)
{
    waitFor([] { return false; }, ms);
}

// Draws on the server through a connection of its own: solid windows that stay while it lasts.
class Painter {
public:
    explicit Painter(const std::string& display)
    {
        int screen = 0;
        c_ = xcb_connect(display.c_str(), &screen);
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c_));
        for (int i = 0; i < screen && it.rem; ++i)
            xcb_screen_next(&it);
        root_ = it.data->root;
    }
    ~Painter() { xcb_disconnect(c_); }
    Painter(const Painter&) = delete;
    Painter& operator=(const Painter&) = delete;

    bool ok() const { return !xcb_connection_has_error(c_); }

    // `sync`: whether to wait until the server has drawn it.
    void fill(int x, int y, int w, int h, std::uint32_t rgb, bool sync = true)
    {
        const xcb_window_t window = xcb_generate_id(c_);
        const std::uint32_t values[] = {rgb, 1};
        xcb_create_window(c_, XCB_COPY_FROM_PARENT, window, root_, std::int16_t(x), std::int16_t(y), std::uint16_t(w),
                          std::uint16_t(h), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
                          XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
        xcb_map_window(c_, window);
        if (sync)
            this->sync();
    }

    void pointTo(int x, int y)
    {
        xcb_warp_pointer(c_, XCB_NONE, root_, 0, 0, 0, 0, std::int16_t(x), std::int16_t(y));
        sync();
    }

    void sync() { std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr)); }

    // A window as the server shows it, with what its child windows show; none where it is gone
    // or its pixels are not 32-bit words.
    QImage grab(std::uint32_t window)
    {
        xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(c_, xcb_get_geometry(c_, window), nullptr);
        if (!geometry)
            return {};
        const int w = geometry->width, h = geometry->height;
        std::free(geometry);
        xcb_get_image_reply_t* image = xcb_get_image_reply(
            c_, xcb_get_image(c_, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, 0, std::uint16_t(w), std::uint16_t(h), ~0u), nullptr);
        QImage shot;
        if (image && xcb_get_image_data_length(image) >= w * h * 4)
            shot = QImage(xcb_get_image_data(image), w, h, w * 4, QImage::Format_RGB32).copy();
        std::free(image);
        return shot;
    }

private:
    xcb_connection_t* c_ = nullptr;
    xcb_window_t root_ = 0;
};

class X11CaptureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string why;
        server_ = test::DummyXServer::start(&why);
        if (!server_)
            GTEST_SKIP() << "The X11 capture tests need a dummy X server: " << why;
        ASSERT_TRUE(server_->run("xrandr --newmode 1024x768_60 65 1024 1048 1184 1344 768 771 777 806 -hsync -vsync"
                                 " && xrandr --addmode DUMMY0 1024x768_60 && xrandr --addmode DUMMY1 1024x768_60"));
        layOut();
        painter_ = std::make_unique<Painter>(server_->display());
        ASSERT_TRUE(painter_->ok());
        painter_->fill(0, 0, 1024, 768, kGrey);
        painter_->fill(kLeft, 0, 512, 384, kRed);
        painter_->fill(kLeft + 512, 0, 512, 384, kGreen);
        painter_->fill(kLeft, 384, 512, 384, kBlue);
        painter_->fill(kLeft + 512, 384, 512, 384, kYellow);
        // Away from the captured output, unless a test moves it.
        painter_->pointTo(100, 100);
        std::string error;
        platform_ = X11Platform::open(server_->display(), &error);
        ASSERT_TRUE(platform_) << error;
        for (const platform::ScreenInfo& s : platform_->screens().screens())
            if (s.localizedName == "DUMMY1")
                captured_ = platform::DisplayID(std::get<double>(s.number));
        ASSERT_NE(captured_, 0u);
    }

    void layOut()
    {
        ASSERT_TRUE(server_->run("xrandr --output DUMMY0 --mode 1024x768_60 --pos 0x0 --primary"
                                 " --output DUMMY1 --mode 1024x768_60 --pos 1024x0"));
        if (platform_)
            platform_->connection().invalidate();
    }

    X11ScreenCapture& capture() { return dynamic_cast<X11ScreenCapture&>(platform_->screenCapture()); }

    std::unique_ptr<test::DummyXServer> server_;
    std::unique_ptr<Painter> painter_;
    std::unique_ptr<X11Platform> platform_;
    platform::DisplayID captured_ = 0;
};

QString captureArtefacts()
{
    const QString dir = QStringLiteral(VANTILE_ARTEFACTS);
    QDir().mkpath(dir);
    return dir;
}

bool near(const QColor& c, std::uint32_t rgb)
{
    const int r = int(rgb >> 16), g = int((rgb >> 8) & 0xff), b = int(rgb & 0xff);
    return std::abs(c.red() - r) <= 8 && std::abs(c.green() - g) <= 8 && std::abs(c.blue() - b) <= 8;
}

// The shown stream window once it holds a picture; null when none does within ten seconds or
// `thrown` tells that the stream failed.
StreamWindow* pictureWindow(const std::string& thrown)
{
    StreamWindow* window = nullptr;
    const bool shown = waitFor([&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* s = qobject_cast<StreamWindow*>(w); s && s->isVisible())
                window = s;
        return !thrown.empty() || (window && window->canvas()->backingBuffer());
    });
    return shown && thrown.empty() ? window : nullptr;
}

// The case: a picture-in-picture window of the output shows the output's pixels, read
// through shared memory and, with it turned off, through GetImage; switching the output off
// ends the stream with the capture's sentence.
TEST_F(X11CaptureTest, PictureInPictureShowsTheOutputsPixels)
{
    const struct {
        bool sharedMemory;
        const char* file;
    } cases[] = {{true, "x11-picture-in-picture-shm.png"}, {false, "x11-picture-in-picture-getimage.png"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        layOut();
        capture().allowSharedMemory(c.sharedMemory);
        const int sharedBefore = capture().sharedMemoryPictures();
        const int copiedBefore = capture().getImagePictures();

        platform::ScopedPlatform scope(*platform_);
        DisplayStreams streams;
        StreamWindows windows;
        streams.setWindowSystem(&windows, nullptr);
        std::vector<QString> errors;
        streams.onError = [&](const QString& e) { errors.push_back(e); };
        std::string thrown;
        bool opened = false;
        auto body = [&]() -> async::Task<> {
            try {
                co_await streams.open(captured_, std::nullopt);
                opened = true;
            } catch (const std::exception& e) {
                thrown = e.what();
            }
        };
        async::spawn(std::move(body));

        StreamWindow* window = pictureWindow(thrown);
        ASSERT_TRUE(window || !thrown.empty()) << "no picture in the window";
        ASSERT_EQ(thrown, "");
        EXPECT_TRUE(opened);
        EXPECT_EQ(window->windowTitle(), QString::fromUtf8("DUMMY1 — Picture in picture"));
        EXPECT_EQ(window->canvas()->imageSize(), (StreamSize{1024, 768}));

        const QImage shot = window->grab().toImage();
        EXPECT_TRUE(shot.save(captureArtefacts() + "/" + c.file));
        const int w = shot.width(), h = shot.height();
        EXPECT_TRUE(near(shot.pixelColor(w / 4, h / 4), kRed)) << shot.pixelColor(w / 4, h / 4).name().toStdString();
        EXPECT_TRUE(near(shot.pixelColor(3 * w / 4, h / 4 + 10), kGreen));
        EXPECT_TRUE(near(shot.pixelColor(w / 4, 3 * h / 4), kBlue));
        EXPECT_TRUE(near(shot.pixelColor(3 * w / 4, 3 * h / 4), kYellow));
        if (c.sharedMemory) {
            EXPECT_GT(capture().sharedMemoryPictures(), sharedBefore);
        } else {
            EXPECT_EQ(capture().sharedMemoryPictures(), sharedBefore);
            EXPECT_GT(capture().getImagePictures(), copiedBefore);
        }

        // The output goes off: the capture stops by itself and the stream ends with its sentence.
        ASSERT_TRUE(server_->run("xrandr --output DUMMY1 --off"));
        EXPECT_TRUE(waitFor([&] { return !streams.isStreaming(); })) << "the stream did not end";
        EXPECT_EQ(errors, std::vector<QString>{QStringLiteral("The captured display was switched off or disconnected.")});
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// A virtual screen's stream shows the windows placed on it: the root window's area its monitor
// covers, beside the outputs.
TEST_F(X11CaptureTest, AVirtualScreensStreamShowsTheWindowsOnIt)
{
    platform::ScopedPlatform scope(*platform_);
    platform::ScopedExecutable guardian{std::string(VANTILE_EXE)};
    std::optional<OVError> error;
    auto screen = OVVirtualScreenHandle::initWithName("Stage", 640, 480, false, 5, &error);
    ASSERT_TRUE(screen) << (error ? error->what() : "");
    // Right of both outputs.
    painter_->fill(2048, 0, 640, 480, kBlue);
    painter_->fill(2048 + 320, 240, 320, 240, kYellow);

    DisplayStreams streams;
    StreamWindows windows;
    streams.setWindowSystem(&windows, nullptr);
    std::string thrown;
    auto body = [&]() -> async::Task<> {
        try {
            co_await streams.open(screen->displayID(), std::nullopt);
        } catch (const std::exception& e) {
            thrown = e.what();
        }
    };
    async::spawn(std::move(body));
    StreamWindow* window = pictureWindow(thrown);
    ASSERT_TRUE(window || !thrown.empty()) << "no picture in the window";
    ASSERT_EQ(thrown, "");
    EXPECT_EQ(window->windowTitle(), QString::fromUtf8("Stage — Picture in picture"));
    EXPECT_EQ(window->canvas()->imageSize(), (StreamSize{640, 480}));
    QImage shot;
    EXPECT_TRUE(waitFor([&] {
        shot = window->grab().toImage();
        return near(shot.pixelColor(3 * shot.width() / 4, 3 * shot.height() / 4), kYellow);
    })) << shot.pixelColor(3 * shot.width() / 4, 3 * shot.height() / 4).name().toStdString();
    EXPECT_TRUE(shot.save(captureArtefacts() + "/x11-virtual-screen-stream.png"));
    EXPECT_TRUE(near(shot.pixelColor(shot.width() / 4, shot.height() / 4), kBlue));

    // Moved down within the X screen (which RandR tells nobody), it shows what lies there.
    painter_->fill(2048, 480, 640, 288, kGreen);
    platform::DisplayConfigurator& configurator = platform_->configurator();
    platform::ConfigRef config;
    ASSERT_EQ(configurator.begin(&config), platform::kSuccess);
    ASSERT_EQ(configurator.configureOrigin(config, screen->displayID(), 2048, 288), platform::kSuccess);
    ASSERT_EQ(configurator.complete(config, platform::configscope::kLoginSession), platform::kSuccess);
    EXPECT_TRUE(waitFor([&] {
        shot = window->grab().toImage();
        return near(shot.pixelColor(shot.width() / 4, 7 * shot.height() / 8), kGreen);
    })) << shot.pixelColor(shot.width() / 4, 7 * shot.height() / 8).name().toStdString();

    // The screen goes: its stream ends.
    screen.reset();
    EXPECT_TRUE(waitFor([&] { return !streams.isStreaming(); })) << "the stream did not end";
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A sample as the tests keep it.
struct Seen {
    int status = -1;
    platform::FrameRef image;
};

struct Recorder {
    std::vector<Seen> samples;
    std::optional<std::string> stopped;
    std::shared_ptr<platform::CaptureStream> stream;

    void open(platform::ScreenCapture& capture, platform::DisplayID display, const platform::CaptureConfiguration& configuration)
    {
        platform::CaptureFilter filter;
        filter.display = display;
        stream = capture.makeStream(filter, configuration, [this](const platform::CaptureError& e) { stopped = e.message; });
        stream->addScreenOutput([this](const platform::CaptureSample& s) {
            const double* status = s.status ? platform::asNumber(*s.status) : nullptr;
            samples.push_back({status ? int(*status) : -1, s.image});
        });
    }
    std::optional<platform::CaptureError> start()
    {
        std::optional<std::optional<platform::CaptureError>> result;
        stream->startCapture([&](std::optional<platform::CaptureError> e) { result = e; });
        EXPECT_FALSE(result) << "the start answers on a later turn";
        EXPECT_TRUE(waitFor([&] { return result.has_value(); }));
        return result.value_or(platform::CaptureError{-1, "no answer"});
    }
    platform::FrameRef lastPicture() const
    {
        for (auto it = samples.rbegin(); it != samples.rend(); ++it)
            if (it->image)
                return it->image;
        return nullptr;
    }
    int pictures() const
    {
        int n = 0;
        for (const Seen& s : samples)
            n += s.image ? 1 : 0;
        return n;
    }
};

std::uint32_t rgbAt(const platform::FrameBuffer& f, int x, int y)
{
    return f.pixels[std::size_t(y) * std::size_t(f.width) + std::size_t(x)] & 0xffffff;
}

// Frames at the configured size (here half the output's), at most one per interval, idle while
// the screen stands still, the pointer drawn in only when asked; a stop is answered later and
// nothing arrives after it.
TEST_F(X11CaptureTest, ScaledPacedFramesWithThePointer)
{
    // The pointer's hot spot in the middle of the red quarter.
    painter_->pointTo(kLeft + 256, 192);
    for (const bool showsCursor : {true, false}) {
        SCOPED_TRACE(showsCursor ? "with the pointer" : "without the pointer");
        platform::CaptureConfiguration configuration;
        configuration.width = kWidth / 2;
        configuration.height = kHeight / 2;
        configuration.minimumFrameInterval = 0.1;
        configuration.showsCursor = showsCursor;
        Recorder r;
        r.open(capture(), captured_, configuration);
        ASSERT_EQ(r.start(), std::nullopt);
        pumpCapture(1000);
        // Ten frames a second, give or take the edges of the second.
        EXPECT_GE(r.samples.size(), 3u);
        EXPECT_LE(r.samples.size(), 12u);
        ASSERT_FALSE(r.samples.empty());
        EXPECT_EQ(r.samples.front().status, platform::framestatus::kStarted);
        bool idle = false;
        for (std::size_t i = 1; i < r.samples.size(); ++i)
            idle = idle || (r.samples[i].status == platform::framestatus::kIdle && !r.samples[i].image);
        EXPECT_TRUE(idle) << "a still screen gives idle frames";

        const platform::FrameRef f = r.lastPicture();
        ASSERT_TRUE(f);
        ASSERT_EQ(f->width, 512);
        ASSERT_EQ(f->height, 384);
        EXPECT_EQ(f->bytesPerRow, 512u * 4);
        EXPECT_EQ(f->pixels[0] >> 24, 0xffu) << "opaque";
        const QImage picture(reinterpret_cast<const uchar*>(f->pixels.data()), f->width, f->height,
                             qsizetype(f->bytesPerRow), QImage::Format_ARGB32);
        EXPECT_TRUE(picture.save(captureArtefacts() + (showsCursor ? "/x11-capture-half-pointer.png" : "/x11-capture-half.png")));
        EXPECT_EQ(rgbAt(*f, 10, 10), kRed);
        EXPECT_EQ(rgbAt(*f, 500, 10), kGreen);
        EXPECT_EQ(rgbAt(*f, 10, 370), kBlue);
        EXPECT_EQ(rgbAt(*f, 500, 370), kYellow);
        // The pointer's picture around its hot spot (128, 96 in the frame).
        int marked = 0;
        for (int y = 96 - 12; y < 96 + 12; ++y)
            for (int x = 128 - 12; x < 128 + 12; ++x)
                marked += rgbAt(*f, x, y) != kRed;
        if (showsCursor)
            EXPECT_GT(marked, 10);
        else
            EXPECT_EQ(marked, 0);

        // A new size takes effect with the next pictures.
        configuration.width = 256;
        configuration.height = 192;
        bool updated = false;
        r.stream->updateConfiguration(configuration, [&](std::optional<platform::CaptureError> e) { updated = !e; });
        painter_->fill(kLeft + 900, 700, 20, 20, kGrey); // a change, so that a picture follows
        EXPECT_TRUE(waitFor([&] { return updated && r.lastPicture() && r.lastPicture()->width == 256; }));
        EXPECT_EQ(rgbAt(*r.lastPicture(), 250, 10), kGreen);

        std::optional<std::optional<platform::CaptureError>> stopped;
        r.stream->stopCapture([&](std::optional<platform::CaptureError> e) { stopped = e; });
        EXPECT_FALSE(stopped);
        EXPECT_TRUE(waitFor([&] { return stopped.has_value(); }));
        EXPECT_EQ(*stopped, std::nullopt);
        const std::size_t count = r.samples.size();
        pumpCapture(300);
        EXPECT_EQ(r.samples.size(), count) << "nothing after the stop";
        EXPECT_FALSE(r.stopped);
    }
}

// With DAMAGE, a still screen is not read at all (its frames are idle), and a change is read
// and copied only where it happened: the frame says so and shows it.
TEST_F(X11CaptureTest, OnlyDamagedPartsAreRead)
{
    for (const bool sharedMemory : {true, false}) {
        SCOPED_TRACE(sharedMemory ? "shared memory" : "GetImage");
        capture().allowSharedMemory(sharedMemory);
        platform::CaptureConfiguration configuration;
        configuration.width = kWidth;
        configuration.height = kHeight;
        configuration.minimumFrameInterval = 0.05;
        Recorder r;
        r.open(capture(), captured_, configuration);
        ASSERT_EQ(r.start(), std::nullopt);
        ASSERT_TRUE(waitFor([&] { return r.pictures() > 0; }));
        pumpCapture(300); // the damage of the start settles
        const auto reads = [&] { return capture().sharedMemoryPictures() + capture().getImagePictures(); };
        const int readBefore = reads();
        const std::size_t seenBefore = r.samples.size();
        const int picturesBefore = r.pictures();
        pumpCapture(500);
        EXPECT_GE(r.samples.size(), seenBefore + 5) << "frames keep coming";
        EXPECT_EQ(r.pictures(), picturesBefore) << "all of them idle";
        EXPECT_EQ(reads(), readBefore) << "nothing read from a still screen";

        const int at = sharedMemory ? 100 : 300; // a new place each time
        painter_->fill(kLeft + at, 200, 30, 20, kGrey);
        ASSERT_TRUE(waitFor([&] { return r.pictures() > picturesBefore; }));
        const platform::FrameRef f = r.lastPicture();
        EXPECT_EQ(rgbAt(*f, at + 10, 210), kGrey);
        EXPECT_EQ(rgbAt(*f, at - 10, 210), kRed);
        ASSERT_TRUE(f->changes);
        ASSERT_FALSE(f->changes->empty());
        for (const Rect& c : *f->changes) {
            EXPECT_GE(c.x, at - 1);
            EXPECT_LE(c.maxX(), at + 30 + 1);
            EXPECT_GE(c.y, 200 - 1);
            EXPECT_LE(c.maxY(), 220 + 1);
        }

        // Two changes far apart, drawn at once: both show, and neither brings the rows
        // between them along as changed.
        const int picturesNow = r.pictures();
        const std::size_t seenNow = r.samples.size();
        painter_->fill(kLeft + at, 20, 10, 10, kYellow, false);
        painter_->fill(kLeft + 1000 - at, 700, 10, 10, kGreen);
        ASSERT_TRUE(waitFor([&] {
            const platform::FrameRef last = r.lastPicture();
            return r.pictures() > picturesNow && rgbAt(*last, at + 5, 25) == kYellow && rgbAt(*last, 1005 - at, 705) == kGreen;
        }));
        EXPECT_EQ(rgbAt(*r.lastPicture(), 500, 100), kRed);
        EXPECT_EQ(rgbAt(*r.lastPicture(), 1010 - at + 5, 705), kYellow);
        for (std::size_t i = seenNow; i < r.samples.size(); ++i) {
            const platform::FrameRef& f = r.samples[i].image;
            if (!f || !f->changes)
                continue;
            for (const Rect& c : *f->changes) {
                EXPECT_LT(c.height, 100) << "rows " << c.y << " to " << c.maxY();
            }
        }
        std::optional<std::optional<platform::CaptureError>> stopped;
        r.stream->stopCapture([&](std::optional<platform::CaptureError> e) { stopped = e; });
        EXPECT_TRUE(waitFor([&] { return stopped.has_value(); }));
    }
}

#ifdef VANTILE_STREAM_PROBE
// With Qt on the X server itself, the server shows the frames it wrote: the window shows the
// output's pixels, scaled and turned as the view places them, though none of them is drawn by
// the process.
TEST_F(X11CaptureTest, TheServerShowsThePictureItWrote)
{
    struct Case {
        bool turned;
        const char* file;
        // The colours a little left and right of the middle, a quarter from the top and from
        // the bottom.
        std::uint32_t topLeft, topRight, bottomLeft, bottomRight;
    };
    // A quarter turn clockwise brings the blue quarter to the top left.
    const Case cases[] = {{false, "x11-picture-in-picture-server.png", kRed, kGreen, kBlue, kYellow},
                          {true, "x11-picture-in-picture-server-turned.png", kBlue, kRed, kYellow, kGreen}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString report = dir.filePath(QStringLiteral("report.txt"));
        QProcess probe;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), QString::fromStdString(server_->display()));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.insert(QStringLiteral("LSAN_OPTIONS"),
                           QStringLiteral("suppressions=" VANTILE_SOURCE_DIR "/tests/app/desktop-leaks.supp"));
        probe.setProcessEnvironment(environment);
        probe.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // The window opens beside the output it shows, not in its own picture.
        QStringList arguments{QStringLiteral("DUMMY1"), report, QStringLiteral("100"), QStringLiteral("100")};
        if (c.turned)
            arguments << QStringLiteral("turn");
        probe.start(QStringLiteral(VANTILE_STREAM_PROBE), arguments);
        QString line;
        const bool reported = waitFor(
            [&] {
                QFile file(report);
                if (file.open(QIODevice::ReadOnly | QIODevice::Text))
                    line = QString::fromUtf8(file.readAll()).trimmed();
                return !line.isEmpty() || probe.state() == QProcess::NotRunning;
            },
            20000);
        ASSERT_TRUE(reported) << "the probe did not report";
        const QStringList words = line.split(QLatin1Char(' '));
        EXPECT_EQ(words.mid(0, words.size() - 1).join(QLatin1Char(' ')).toStdString(), "shown by the server");
        // The window as the server shows it, once it has drawn what it was asked to (a busy
        // machine may take a while).
        const std::uint32_t window = words.last().toUInt();
        QImage shot;
        const auto right = [&c](const QImage& image) {
            const int w = image.width(), h = image.height();
            const auto at = [&](int x, int y) { return image.pixelColor(x, y); };
            return !image.isNull() && near(at(w / 2 - 20, h / 4), c.topLeft) && near(at(w / 2 + 20, h / 4 + 10), c.topRight)
                   && near(at(w / 2 - 20, 3 * h / 4), c.bottomLeft) && near(at(w / 2 + 20, 3 * h / 4), c.bottomRight);
        };
        const bool shown = waitFor([&] { return right(shot = painter_->grab(window)); }, 10000);
        probe.terminate();
        if (!probe.waitForFinished(5000))
            probe.kill();
        ASSERT_FALSE(shot.isNull()) << "no picture of the window";
        EXPECT_TRUE(shot.save(captureArtefacts() + QStringLiteral("/") + QLatin1String(c.file)));
        const int w = shot.width(), h = shot.height();
        EXPECT_TRUE(shown) << "quarters at the middle: " << shot.pixelColor(w / 2 - 20, h / 4).name().toStdString() << " "
                           << shot.pixelColor(w / 2 + 20, h / 4 + 10).name().toStdString() << " "
                           << shot.pixelColor(w / 2 - 20, 3 * h / 4).name().toStdString() << " "
                           << shot.pixelColor(w / 2 + 20, 3 * h / 4).name().toStdString();
    }
}
#endif

// Frames are delivered on the turns of a timer the stream owns: its handler may stop it and
// let go of it, and then nothing more arrives.
TEST_F(X11CaptureTest, AHandlerMayStopAndDropItsStream)
{
    platform::CaptureConfiguration configuration;
    configuration.width = 64;
    configuration.height = 48;
    configuration.minimumFrameInterval = 0.02;
    platform::CaptureFilter filter;
    filter.display = captured_;
    std::shared_ptr<platform::CaptureStream> stream = capture().makeStream(filter, configuration, nullptr);
    int samples = 0;
    std::optional<std::optional<platform::CaptureError>> started, stopped;
    stream->addScreenOutput([&](const platform::CaptureSample&) {
        ++samples;
        stream->stopCapture([&](std::optional<platform::CaptureError> e) { stopped = e; });
        stream.reset();
    });
    stream->startCapture([&](std::optional<platform::CaptureError> e) { started = e; });
    ASSERT_TRUE(waitFor([&] { return stopped.has_value(); }));
    ASSERT_TRUE(started);
    EXPECT_FALSE(*started);
    EXPECT_FALSE(*stopped);
    EXPECT_FALSE(stream);
    pumpCapture(200);
    EXPECT_EQ(samples, 1);
}

// A stream of an output that is off does not start; one whose server goes away stops with a
// sentence.
TEST_F(X11CaptureTest, FailuresReachTheStartAndTheStopHandler)
{
    platform::CaptureConfiguration configuration;
    configuration.width = 64;
    configuration.height = 48;
    {
        ASSERT_TRUE(server_->run("xrandr --output DUMMY1 --off"));
        Recorder r;
        r.open(capture(), captured_, configuration);
        const std::optional<platform::CaptureError> error = r.start();
        ASSERT_TRUE(error);
        EXPECT_EQ(error->message, "The captured display was switched off or disconnected.");
        EXPECT_TRUE(r.samples.empty());
        layOut();
    }
    Recorder r;
    r.open(capture(), captured_, configuration);
    ASSERT_EQ(r.start(), std::nullopt);
    ASSERT_TRUE(waitFor([&] { return r.pictures() > 0; }));
    server_.reset();
    ASSERT_TRUE(waitFor([&] { return r.stopped.has_value(); }));
    EXPECT_EQ(*r.stopped, "The connection to the X server was lost.");
    // Stopped by itself: a stop now is told that nothing runs.
    std::optional<std::optional<platform::CaptureError>> stopped;
    r.stream->stopCapture([&](std::optional<platform::CaptureError> e) { stopped = e; });
    EXPECT_TRUE(waitFor([&] { return stopped.has_value(); }));
    EXPECT_TRUE(stopped && *stopped);
}

} // namespace
} // namespace vantile

#endif

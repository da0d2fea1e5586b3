// Display streams on GNOME, end to end: a monitor of a headless mutter (Meta-0, 1280x720, with a
// Wayland client drawing on it; Meta-1, 1024x768, beside it) streamed through the compositor's
// screencast over PipeWire into a picture-in-picture window and full screen onto the other
// monitor.
#include "platform/display_services.h"

#ifdef VANTILE_HAVE_GNOME_SCREENCAST

#include "platform/gnome/gnome_platform.h"
#include "platform/gnome/screencast/gnome_screen_capture.h"
#include "platform/gnome/screencast/mutter_screencast.h"
#include "stream/display_streams.h"
#include "stream/window/stream_canvas.h"
#include "stream/window/stream_window.h"
#include "support/mutter_session.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>

namespace vantile::gnome_stream_test {
namespace {

using platform::gnome::connectorIdentifier;

bool settles(const std::function<bool()>& done, int ms = 10000)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}

// The pixels of the window's picture that are white: the frame of the client's window.
std::size_t whitePixels(StreamWindow* window)
{
    const platform::FrameRef frame = window->canvas()->backingBuffer();
    std::size_t n = 0;
    for (std::size_t i = 0; frame && i < frame->pixels.size(); ++i)
        n += (frame->pixels[i] & 0xffffff) == 0xffffff;
    return n;
}

class GnomeStreamTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string why;
        session_ = test::MutterSession::start({"1280x720", "1024x768"}, &why, true);
        if (!session_)
            GTEST_SKIP() << "The GNOME stream tests need a headless mutter with PipeWire: " << why;
        platform_ = platform::gnome::GnomePlatform::open(session_->address(), &why);
        ASSERT_TRUE(platform_) << why;
        platform_->setScreencast(platform::gnome::makeMutterScreencast(platform_->bus(), session_->pipewireRemote()));
        installed_.emplace(*platform_);
        ASSERT_TRUE(session_->startClient({"weston-simple-shm"}));
        streams_.setWindowSystem(&windows_, nullptr);
        streams_.onError = [this](const QString& e) { errors_.push_back(e); };
    }
    void TearDown() override
    {
        streams_.stopAll();
        QApplication::processEvents();
        installed_.reset();
        platform_.reset();
    }

    // Opens the stream and waits for its window's first picture.
    StreamWindow* open(std::optional<DisplayID> destination)
    {
        std::string thrown;
        auto body = [&, destination]() -> async::Task<> {
            try {
                co_await streams_.open(kSource, destination);
            } catch (const std::exception& e) {
                thrown = e.what();
            }
        };
        async::spawn(std::move(body));
        StreamWindow* window = nullptr;
        const bool shown = settles([&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* s = qobject_cast<StreamWindow*>(w); s && s->isVisible() && s->canvas()->backingBuffer())
                    window = s;
            return !thrown.empty() || window;
        });
        EXPECT_TRUE(shown) << "no picture in the window";
        EXPECT_EQ(thrown, "");
        return window;
    }

    // Frames with a picture per second while the client draws.
    double framesPerSecond()
    {
        auto& capture = dynamic_cast<platform::gnome::GnomeScreenCapture&>(platform_->screenCapture());
        settles([] { return false; }, 500);
        const int before = capture.deliveredPictures();
        settles([] { return false; }, 2000);
        return (capture.deliveredPictures() - before) / 2.0;
    }

    const DisplayID kSource = connectorIdentifier("Meta-0");
    const DisplayID kOther = connectorIdentifier("Meta-1");
    std::unique_ptr<test::MutterSession> session_;
    std::unique_ptr<platform::gnome::GnomePlatform> platform_;
    std::optional<platform::ScopedPlatform> installed_;
    DisplayStreams streams_;
    StreamWindows windows_;
    std::vector<QString> errors_;
};

TEST_F(GnomeStreamTest, PictureInPictureShowsTheMonitorAtThirtyFramesASecondAtMost)
{
    StreamWindow* window = open(std::nullopt);
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->windowTitle().endsWith(QString::fromUtf8(" — Picture in picture"))) << window->windowTitle().toStdString();
    EXPECT_EQ(window->canvas()->imageSize(), (StreamSize{1280, 720}));
    EXPECT_TRUE(settles([&] { return whitePixels(window) > 15000u; })) << "the client's window shows";
    // Never above the asked rate; below it where the compositor, painting in software here,
    // cannot keep up (the platform's test holds a rate it can keep exactly).
    const double rate = framesPerSecond();
    EXPECT_GE(rate, 1);
    EXPECT_LE(rate, 33);
    QDir().mkpath(QStringLiteral(VANTILE_ARTEFACTS));
    EXPECT_TRUE(window->grab().toImage().save(QStringLiteral(VANTILE_ARTEFACTS "/gnome-picture-in-picture.png")));

    streams_.stop(kSource);
    EXPECT_TRUE(streams_.activeSources().empty());
    EXPECT_TRUE(errors_.empty());
}

TEST_F(GnomeStreamTest, FullScreenCoversTheOtherMonitorWithTheFittedPicture)
{
    StreamWindow* window = open(kOther);
    ASSERT_TRUE(window);
    // 1280 × 720 fitted into 1024 × 768.
    EXPECT_EQ(window->canvas()->imageSize(), (StreamSize{1024, 576}));
    EXPECT_TRUE(settles([&] { return whitePixels(window) > 9000u; })) << "the client's window shows";
    const double rate = framesPerSecond();
    EXPECT_GE(rate, 1);
    EXPECT_LE(rate, 62);
    streams_.stopAll();
    EXPECT_TRUE(errors_.empty());
}

} // namespace
} // namespace vantile::gnome_stream_test

#endif

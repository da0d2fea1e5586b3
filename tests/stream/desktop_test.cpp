// A picture-in-picture window on a real X server, showing the simulated picture: the test runs
// this program again under Xvfb, where it opens the stream and grabs the screen.
#include "stream/display_streams.h"
#include "stream/window/stream_canvas.h"
#include "stream/window/stream_window.h"

#include "support/worlds.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QThread>

#include <gtest/gtest.h>

namespace vantile {
namespace {

namespace sim = platform::sim;

// One display the size of the X screen, so that the desktop and the simulated screen agree.
sim::WorldModel screenSizedWorld()
{
    sim::WorldModel m;
    sim::SimDisplay d = test::display(1, "4C1F0B52-6E3A-4D8B-9A41-2F7C9E1D0A01");
    d.screenName = "Built-in Panel";
    d.modes = {test::mode(1, 1280, 800, 2560, 1600, 60)};
    d.currentMode = 1;
    m.displays = {d};
    return m;
}

void pump(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
}

TEST(StreamDesktop, PictureInPictureUnderXvfb)
{
    const QString shot = qEnvironmentVariable("VANTILE_STREAM_SHOT");
    if (!shot.isEmpty()) {
        // The run under the X server.
        test::InstalledWorld installed(screenSizedWorld());
        DisplayStreams streams;
        StreamWindows windows;
        streams.setWindowSystem(&windows, nullptr);
        auto body = [&streams]() -> async::Task<> { co_await streams.open(1, std::nullopt); };
        async::spawn(std::move(body));
        StreamWindow* window = nullptr;
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 10000 && !(window && window->isVisible() && window->canvas()->backingBuffer())) {
            pump(50);
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* s = qobject_cast<StreamWindow*>(w))
                    window = s;
        }
        ASSERT_TRUE(window && window->canvas()->backingBuffer()) << "no picture in the window";
        pump(500); // let it draw
        const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        ASSERT_TRUE(screen.save(shot));
        streams.stopAll();
        pump(50);
        return;
    }

    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (xvfb.isEmpty())
        GTEST_SKIP() << "needs Xvfb";
    QProcess server;
    server.start(xvfb, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
                        QStringLiteral("1280x800x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    ASSERT_TRUE(server.waitForStarted(5000));
    QByteArray number;
    for (int i = 0; i < 100 && !number.contains('\n'); ++i) {
        server.waitForReadyRead(100);
        number += server.readAllStandardOutput();
    }
    ASSERT_FALSE(number.trimmed().isEmpty()) << "the X server did not start";

    const QString dir = QStringLiteral(VANTILE_ARTEFACTS);
    QDir().mkpath(dir);
    const QString file = dir + QStringLiteral("/picture-in-picture-xvfb.png");
    QFile::remove(file);
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), QStringLiteral(":") + QString::fromLatin1(number.trimmed()));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("VANTILE_STREAM_SHOT"), file);
    // Leaks of the desktop's own libraries are not ours; everything else still counts.
    env.insert(QStringLiteral("LSAN_OPTIONS"), QStringLiteral("suppressions=" VANTILE_SOURCE_DIR "/tests/app/desktop-leaks.supp"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=StreamDesktop.PictureInPictureUnderXvfb")});
    ASSERT_TRUE(child.waitForFinished(60000));
    server.terminate();
    server.waitForFinished(5000);
    EXPECT_EQ(child.exitCode(), 0);

    const QImage screen(file);
    ASSERT_FALSE(screen.isNull());
    // Without a window manager the window sits where it was put: 20 points in from the right
    // and 20 below the menu bar, 480 × 300 (the display's 16:10 in 480 × 320).
    const QColor red = screen.pixelColor(1280 - 480 - 20 + 3, 24 + 20 + 3);
    EXPECT_GT(red.red(), 200);
    EXPECT_LT(red.green(), 90);
    const QColor blue = screen.pixelColor(1280 - 20 - 3, 24 + 20 + 300 - 3);
    EXPECT_GT(blue.blue(), 200);
    EXPECT_LT(blue.red(), 90);
}

} // namespace
} // namespace vantile

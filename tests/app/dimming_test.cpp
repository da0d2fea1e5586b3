// The dimming overlay on a real X server: with a compositing manager a white backdrop dimmed to
// half reads mid grey; without one the overlay would be drawn opaque, so it is not offered.
#include "app/x11_session.h"

#include "support/temp_dir.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <thread>

namespace vantile {
namespace {

using namespace std::chrono_literals;

#if defined(VANTILE_HAVE_XTEST) && defined(VANTILE_DIMMING_PROBE)

// Bounds each wait: the server connection, the compositor, the probe's report and the probe's
// termination.
constexpr auto kDimmingPatience = 15s;

// One display without backlight or DDC/CI, the size of the X screen.
constexpr const char* kDimmingWorld = R"({
  "displays": [
    {"id": 1, "uuid": "4C1F0B52-6E3A-4D8B-9A41-2F7C9E1D0A01", "vendor": 4660, "model": 16, "serial": 7,
     "screenName": "Plain Monitor", "modes": [{"id": 1, "width": 640, "height": 400, "hz": 60}], "currentMode": 1}
  ]
})";

// Holds the probe's report lines and the grabbed screen. Both stay empty if the server or the
// client connection fails.
struct Dimmed {
    QStringList report;
    QImage screen;
};

// Runs the probe on a fresh X server, with or without a compositing manager, until it has set
// the brightness (or failed to), then grabs the screen.
Dimmed dimOnX(bool compositor, const char* artefact)
{
    Dimmed result;
    const std::string xvfb = QStandardPaths::findExecutable("Xvfb").toStdString();
    const std::string xcompmgr = QStandardPaths::findExecutable("xcompmgr").toStdString();
    // 640 × 400 matches the only mode in kDimmingWorld, so the display covers the whole X screen.
    std::unique_ptr<test::XServer> server = test::XServer::start(xvfb, 640, 400);
    EXPECT_TRUE(server) << "the X server did not start";
    if (!server)
        return result;
    std::unique_ptr<test::X11Client> x;
    // Connecting is retried because the new server may not accept clients yet; x keeps the last
    // attempt.
    EXPECT_TRUE(test::waitFor([&] { return bool(x = test::X11Client::connect(server->display())); }, kDimmingPatience));
    if (!x)
        return result;

    std::unique_ptr<test::Child> manager;
    if (compositor) {
        manager = std::make_unique<test::Child>(xcompmgr, std::vector<std::string>{}, std::map<std::string, std::string>{{"DISPLAY", server->display()}});
        // The compositor counts as running once it owns _NET_WM_CM_S0, the compositing manager
        // selection for screen 0.
        EXPECT_TRUE(test::waitFor([&] { return x->selectionOwned("_NET_WM_CM_S0"); }, kDimmingPatience)) << "the compositor did not start";
    }

    test::TempDir home;
    test::writeFile(home / "world.json", kDimmingWorld);
    const std::string reportPath = (home / "report.txt").string();
    // The probe writes its report to the path given as its argument. It runs against the X server
    // through the xcb platform, with the world file and leak suppressions passed in its
    // environment.
    test::Child probe(VANTILE_DIMMING_PROBE, {reportPath},
                      {{"DISPLAY", server->display()},
                       {"QT_QPA_PLATFORM", "xcb"},
                       {"VANTILE_WORLD", (home / "world.json").string()},
                       {"LSAN_OPTIONS", "suppressions=" VANTILE_SOURCE_DIR "/tests/app/desktop-leaks.supp"}});
    // Rereads the report on each call. A missing file gives an empty list, and empty lines are
    // dropped.
    auto lines = [&] {
        QFile file(QString::fromStdString(reportPath));
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
            return QStringList();
        return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    };
    // Two lines are expected: the reading, then the set or the error.
    EXPECT_TRUE(test::waitFor([&] { return lines().size() >= 2; }, kDimmingPatience)) << "the probe did not report";
    std::this_thread::sleep_for(500ms); // let the compositor paint
    result.report = lines();
    result.screen = x->grab();
    QDir().mkpath(VANTILE_ARTEFACTS);
    EXPECT_TRUE(result.screen.save(QStringLiteral(VANTILE_ARTEFACTS "/%1").arg(QLatin1String(artefact))));
    // The probe is stopped only after the grab, so the overlay is still up when the screen is
    // read.
    probe.terminate(kDimmingPatience);
    return result;
}

bool haveTools()
{
    return !QStandardPaths::findExecutable("Xvfb").isEmpty() && !QStandardPaths::findExecutable("xcompmgr").isEmpty();
}

TEST(DesktopDimming, AWhiteScreenDimmedToHalfReadsMidGrey)
{
    if (!haveTools())
        GTEST_SKIP() << "needs Xvfb and xcompmgr";
    const Dimmed dimmed = dimOnX(true, "dimming-composited.png");
    EXPECT_EQ(dimmed.report, (QStringList{"read 1 Software dimming", "set 0.5 Software dimming"}));
    ASSERT_FALSE(dimmed.screen.isNull());
    // The centre of the 640 × 400 screen: white dimmed to half should read about 128 per channel,
    // within 16.
    const QColor centre = dimmed.screen.pixelColor(320, 200);
    EXPECT_NEAR(centre.red(), 128, 16);
    EXPECT_NEAR(centre.green(), 128, 16);
    EXPECT_NEAR(centre.blue(), 128, 16);
}

TEST(DesktopDimming, WithoutACompositorTheRouteIsUnavailable)
{
    if (!haveTools())
        GTEST_SKIP() << "needs Xvfb and xcompmgr";
    const Dimmed dimmed = dimOnX(false, "dimming-uncomposited.png");
    EXPECT_EQ(dimmed.report, (QStringList{"read 1 Unavailable", "error Software dimming requires a display with its own desktop."}));
    ASSERT_FALSE(dimmed.screen.isNull());
    // With no compositor the pixel must stay exactly white.
    EXPECT_EQ(dimmed.screen.pixelColor(320, 200), QColor(Qt::white)) << "the screen stays as it was";
}

#else

// Without XTEST or the probe, the test still appears and is reported as skipped.
TEST(DesktopDimming, AWhiteScreenDimmedToHalfReadsMidGrey)
{
    GTEST_SKIP() << "built without the XTEST client library";
}

#endif

} // namespace
} // namespace vantile

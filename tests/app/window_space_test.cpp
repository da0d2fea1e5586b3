// The windows Vantile places on a display itself, on an X server whose outputs Qt scales: the
// conversion from the server's pixels into Qt's coordinates as a table, and the dimming
// overlay, the picture-in-picture window and a full-screen stream on the dummy X server at
// scale 1, 2, per output and from Xft.dpi, their geometry read from the server.
#include "app/desktop/qt_window_space.h"
#include "app/x11_session.h"

#include "support/dummy_x_server.h"
#include "support/temp_dir.h"

#include <QFile>

#include <gtest/gtest.h>

namespace vantile {
namespace {

using platform::DesktopScreen;
using platform::Rect;

// Each case maps one screen, given in the server's pixels, through toScaledSpace against the
// screens Qt reports, and checks the frame, the visible frame, the backing scale and the unchanged
// screen number. For example, in "scale 2 below" the visible frame starts 24 pixels under the
// frame (1104 against 1080), so scaled by 2 it starts 12 lower, at 1092, and its height is 744 / 2
// = 372.
TEST(WindowSpace, ServerPixelsInQtsScaledCoordinatesAsATable)
{
    // Three outputs as the dummy server shows them: 1920 × 1080 at the origin, 1280 × 720 to its
    // right, 1024 × 768 below the first.
    const std::vector<ScaledScreen> one{{{0, 0, 1920, 1080}, 1}, {{1920, 0, 1280, 720}, 1}, {{0, 1080, 1024, 768}, 1}};
    // All three outputs at scale 2: each origin stays in the server's pixels while the size
    // halves, so 1920 × 1080 becomes 960 × 540.
    const std::vector<ScaledScreen> two{{{0, 0, 960, 540}, 2}, {{1920, 0, 640, 360}, 2}, {{0, 1080, 512, 384}, 2}};
    // Only the second output is scaled by 2; the first and third stay at scale 1.
    const std::vector<ScaledScreen> mixed{{{0, 0, 1920, 1080}, 1}, {{1920, 0, 640, 360}, 2}, {{0, 1080, 1024, 768}, 1}};
    const DesktopScreen right{2, {1920, 0, 1280, 720}, {1920, 0, 1280, 720}, 1};
    // Its visible area starts 24 pixels lower and is 24 pixels shorter than its frame, as a bar
    // along its top edge would leave it.
    const DesktopScreen below{3, {0, 1080, 1024, 768}, {0, 1104, 1024, 744}, 1};
    // At x 5000 no scaled screen covers it, so the expected result is the input itself with
    // backing scale 1.
    const DesktopScreen elsewhere{4, {5000, 0, 800, 600}, {5000, 0, 800, 600}, 1};
    const struct {
        const char* what;
        std::vector<ScaledScreen> scaled;
        DesktopScreen screen;
        Rect frame;
        Rect visible;
        double backing;
    } cases[] = {
        {"scale 1 changes nothing", one, right, {1920, 0, 1280, 720}, {1920, 0, 1280, 720}, 1},
        {"scale 2: the top left stays, sizes halve", two, right, {1920, 0, 640, 360}, {1920, 0, 640, 360}, 2},
        {"scale 2 below: the free area from the top left", two, below, {0, 1080, 512, 384}, {0, 1092, 512, 372}, 2},
        {"per output: the scaled one", mixed, right, {1920, 0, 640, 360}, {1920, 0, 640, 360}, 2},
        {"per output: the unscaled one", mixed, below, {0, 1080, 1024, 768}, {0, 1104, 1024, 744}, 1},
        {"a screen Qt does not show", two, elsewhere, {5000, 0, 800, 600}, {5000, 0, 800, 600}, 1},
    };
    for (const auto& c : cases) {
        const DesktopScreen out = toScaledSpace(c.screen, c.scaled);
        EXPECT_EQ(out.frame, c.frame) << c.what;
        EXPECT_EQ(out.visibleFrame, c.visible) << c.what;
        EXPECT_EQ(out.backingScale, c.backing) << c.what;
        EXPECT_EQ(out.number, c.screen.number) << c.what;
    }
}

#if defined(VANTILE_HAVE_XTEST) && defined(VANTILE_WINDOW_SPACE_PROBE)

using namespace std::chrono_literals;
// Bounds both the wait for the probe's report and the time the probe gets to end after SIGTERM.
constexpr auto kPlacingPatience = 60s;

// For each way of scaling, a probe program is started with the report path and the output names,
// and the test waits for a three-line report. It then looks up each reported window id on the
// server and compares the window's geometry with DUMMY1 in the server's pixels.
TEST(WindowSpace, OverlayPictureInPictureAndFullScreenLandOnTheirOutputAtEveryScale)
{
    std::string why;
    std::unique_ptr<test::DummyXServer> server = test::DummyXServer::start(&why);
    // Without a dummy server the test is skipped, and the reason from start is shown, rather than
    // failing.
    if (!server)
        GTEST_SKIP() << "needs a dummy X server: " << why;
    ASSERT_TRUE(server->showOutputs(3));
    std::unique_ptr<test::X11Client> x = test::X11Client::connect(server->display());
    ASSERT_TRUE(x);
    // DUMMY1, right of DUMMY0, in the server's pixels.
    const QRect target(1920, 0, 1280, 720);

    const struct {
        const char* what;
        std::map<std::string, std::string> scaling;
        const char* resources; // merged into the server's resources first
    } cases[] = {
        {"scale 1", {}, nullptr},
        {"QT_SCALE_FACTOR 2", {{"QT_SCALE_FACTOR", "2"}}, nullptr},
        {"per output", {{"QT_SCREEN_SCALE_FACTORS", "DUMMY0=1;DUMMY1=2;DUMMY2=1"}}, nullptr},
        {"Xft.dpi 192", {}, "Xft.dpi: 192"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.resources) {
            // The resources are merged before the probe starts so that it sees Xft.dpi when it
            // starts. The Xft.dpi case is last in the list, so the earlier cases never see the
            // merged value.
            ASSERT_TRUE(server->run(std::string("echo '") + c.resources + "' | xrdb -merge"));
        }
        // A new directory for each case, so a report left by an earlier probe is never read as
        // this one's.
        test::TempDir home;
        const std::string report = (home / "report.txt").string();
        // Empty values make Child unset those variables, so scale factors set for the test run
        // itself do not reach the probe; the case's own scaling is then written over them.
        std::map<std::string, std::string> env{
            {"DISPLAY", server->display()},
            {"QT_QPA_PLATFORM", "xcb"},
            {"QT_SCALE_FACTOR", ""},
            {"QT_SCREEN_SCALE_FACTORS", ""},
            {"LSAN_OPTIONS", "suppressions=" VANTILE_SOURCE_DIR "/tests/app/desktop-leaks.supp"}};
        for (const auto& [key, value] : c.scaling)
            env[key] = value;
        // If an assertion below returns early, this Child's destructor still ends the probe,
        // allowing up to 5 seconds after SIGTERM.
        test::Child probe(VANTILE_WINDOW_SPACE_PROBE, {report, "DUMMY1", "DUMMY0"}, env);
        // Reads the report again on every call; a report not written yet gives an empty list, so
        // the wait can begin before the probe writes anything.
        auto lines = [&] {
            QFile file(QString::fromStdString(report));
            if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
                return QStringList();
            return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        };
        // The wait also ends early when the first line starts with "error", so a failing probe
        // does not use up the whole patience; the size check below then prints what it said.
        ASSERT_TRUE(test::waitFor([&] { return lines().size() >= 3 || (!lines().isEmpty() && lines()[0].startsWith("error")); },
                                  kPlacingPatience))
            << "the probe did not report";
        const QStringList said = lines();
        ASSERT_EQ(said.size(), 3) << said.join(" | ").toStdString();
        auto geometry = [&](int line) {
            // The window id is the second space-separated field of the line.
            const std::uint32_t id = said[line].section(' ', 1).toUInt();
            const auto w = x->find([&](const test::X11Client::Window& w) { return w.id == id; });
            // A window the server no longer lists gives an empty QRect, which fails the
            // comparisons below.
            return w ? w->geometry : QRect();
        };
        EXPECT_EQ(geometry(0), target) << "the overlay covers its output and nothing else";
        // Containment rather than equality, since the picture-in-picture window is smaller than
        // its output.
        EXPECT_TRUE(target.contains(geometry(1))) << "picture in picture on the output under the pointer";
        EXPECT_EQ(geometry(2), target) << "the full-screen stream covers its output";
        // The probe is ended before the next case starts, so its windows are gone when the next
        // probe reports.
        probe.terminate(kPlacingPatience);
    }
    // Takes the merged Xft.dpi out of the server's resources, so it does not reach later tests on
    // the same server.
    server->run("xrdb -remove");
}

#endif

} // namespace
} // namespace vantile

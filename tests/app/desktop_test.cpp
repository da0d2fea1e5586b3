// The application on a real X server with a system tray: the tray icon appears, a click on it
// opens the menu panel, a click on the desktop hides it, a failure shows the notice window.
#include "app/x11_session.h"

#include "support/temp_dir.h"

#include <QDir>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>
#include <sys/stat.h>

namespace vantile {
namespace {

using namespace std::chrono_literals;

#ifdef VANTILE_HAVE_XTEST

constexpr auto kPatience = 15s;

// One display the size of the X screen, so that the desktop and the simulated screens agree.
constexpr const char* kWorld = R"({
  "displays": [
    {"id": 1, "uuid": "4C1F0B52-6E3A-4D8B-9A41-2F7C9E1D0A01", "builtIn": true, "screenName": "Built-in Panel",
     "modes": [{"id": 1, "width": 1280, "height": 800, "hz": 60, "default": true}], "currentMode": 1}
  ]
})";

void saveArtefact(const QImage& image, const char* name)
{
    QDir().mkpath(VANTILE_ARTEFACTS);
    EXPECT_TRUE(image.save(QStringLiteral(VANTILE_ARTEFACTS "/%1").arg(name))) << name;
}

TEST(Desktop, TrayIconPanelAndNotice)
{
    const std::string xvfb = QStandardPaths::findExecutable("Xvfb").toStdString();
    const std::string trayer = QStandardPaths::findExecutable("trayer").toStdString();
    if (xvfb.empty() || trayer.empty())
        GTEST_SKIP() << "needs Xvfb and trayer";

    std::unique_ptr<test::XServer> server = test::XServer::start(xvfb, 1280, 800);
    ASSERT_TRUE(server) << "the X server did not start";
    std::unique_ptr<test::X11Client> x;
    ASSERT_TRUE(test::waitFor([&] { return bool(x = test::X11Client::connect(server->display())); }, kPatience));

    // The tray host along the top edge, where the status item belongs.
    test::Child tray(trayer, {"--edge", "top", "--align", "right", "--widthtype", "request", "--height", "24", "--SetDockType", "true"},
                     {{"DISPLAY", server->display()}});
    std::optional<test::X11Client::Window> host;
    ASSERT_TRUE(test::waitFor(
        [&] {
            host = x->find([](const auto& w) { return w.instance == "panel" && w.viewable; });
            return host.has_value();
        },
        kPatience))
        << "the tray host did not appear";

    test::TempDir home;
    test::writeFile(home / "world.json", kWorld);
    std::filesystem::create_directories(home / "runtime");
    ::chmod((home / "runtime").c_str(), 0700);
    test::Child app(VANTILE_EXE, {},
                    {{"DISPLAY", server->display()},
                     {"QT_QPA_PLATFORM", "xcb"},
                     {"VANTILE_WORLD", (home / "world.json").string()},
                     {"XDG_RUNTIME_DIR", (home / "runtime").string()},
                     {"XDG_CONFIG_HOME", (home / "config").string()},
                     // Leaks of the desktop's own libraries are not ours; everything else still counts.
                     {"LSAN_OPTIONS", "suppressions=" VANTILE_SOURCE_DIR "/tests/app/desktop-leaks.supp"}});

    std::optional<test::X11Client::Window> icon;
    ASSERT_TRUE(test::waitFor(
        [&] {
            // The icon counts once it sits inside the tray host, which grows to hold it.
            host = x->find([](const auto& w) { return w.instance == "panel" && w.viewable; });
            icon = x->find([&](const auto& w) {
                return host && w.instance == "vantile" && w.viewable && host->geometry.contains(w.geometry.center());
            });
            return icon.has_value();
        },
        kPatience))
        << "the tray icon did not appear";

    auto panel = [&] { return x->find([](const auto& w) { return w.name == "Vantile Menu" && w.viewable; }); };
    x->click(icon->geometry.center(), 1);
    ASSERT_TRUE(test::waitFor([&] { return panel().has_value(); }, kPatience)) << "a click on the icon opens the panel";
    const QRect frame = panel()->geometry;
    EXPECT_EQ(frame.width(), 284);
    EXPECT_NEAR(frame.top(), icon->geometry.bottom() + 4, 3) << "3 points under the status button";
    EXPECT_LE(frame.right(), 1280 - 4);
    saveArtefact(x->grab(), "open-panel.png");

    x->click({300, 500}, 1);
    EXPECT_TRUE(test::waitFor([&] { return !panel().has_value(); }, kPatience)) << "a click on the desktop hides the panel";

    // A world that cannot be read makes the next listing fail: opening the panel reloads, and
    // the failure comes up in the notice window.
    test::writeFile(home / "world.json", "{ not a world");
    x->click(icon->geometry.center(), 1);
    auto notice = [&] { return x->find([](const auto& w) { return w.name == "Vantile" && w.viewable; }); };
    ASSERT_TRUE(test::waitFor([&] { return notice().has_value(); }, kPatience)) << "the notice window opens";
    std::this_thread::sleep_for(300ms); // let it draw
    saveArtefact(x->grab(), "notice.png");

    // SIGTERM ends the application the orderly way.
    EXPECT_EQ(app.terminate(kPatience), 0);
}

#else

TEST(Desktop, TrayIconPanelAndNotice)
{
    GTEST_SKIP() << "built without the XTEST client library";
}

#endif

} // namespace
} // namespace vantile

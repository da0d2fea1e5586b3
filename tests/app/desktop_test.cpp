// The application on a real X server with a system tray: the tray icon appears, a click on it
// opens the menu panel, a click on the desktop hides it, a failure shows the notice window.
#include "app/x11_session.h"

#include "support/temp_dir.h"

#include <QDir>
#include <QSettings>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sys/stat.h>

namespace vantile {
namespace {

using namespace std::chrono_literals;

#ifdef VANTILE_HAVE_XTEST

// Every wait ends as soon as what it waits for has happened; the limit only keeps a test that
// is going wrong from hanging, so it is far beyond what a loaded machine takes.
constexpr auto kPatience = 90s;
constexpr int kScreenWidth = 1280;
constexpr int kScreenHeight = 800;

// The edge of the screen the tray host's bar runs along.
enum class Bar { top, bottom, left };

std::vector<std::string> trayerArguments(Bar bar)
{
    const char* edge = bar == Bar::top ? "top" : bar == Bar::bottom ? "bottom" : "left";
    return {"--edge", edge, "--align", bar == Bar::left ? "center" : "right", "--widthtype", "request", "--height", "24",
            "--SetDockType", "true"};
}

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

// Whether the window's area on the screen shows something drawn (more than one colour), so that
// a screenshot has the window in it and not the black of the bare root window.
bool drawn(test::X11Client& x, const QRect& area)
{
    const QImage screen = x.grab();
    const QRect inside = area.intersected(screen.rect());
    if (inside.isEmpty())
        return false;
    const QRgb first = screen.pixel(inside.topLeft());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x0 = inside.left(); x0 <= inside.right(); ++x0)
            if (screen.pixel(x0, y) != first)
                return true;
    return false;
}

// The application's icon once it is embedded in the tray host and the host has taken its final
// place: the icon lies wholly inside the host, the host sits against its edge of the screen
// (at the right end of a top or bottom bar), and neither moved since the last look. A click
// before that can land where the icon was.
std::optional<test::X11Client::Window> waitForTrayIcon(test::X11Client& x, Bar bar = Bar::top)
{
    std::optional<test::X11Client::Window> icon;
    std::optional<QRect> last;
    const bool settled = test::waitFor(
        [&] {
            const auto host = x.find([](const auto& w) { return w.instance == "panel" && w.viewable; });
            icon = x.find([&](const auto& w) {
                return host && w.instance == "vantile" && w.viewable && host->geometry.contains(w.geometry);
            });
            const bool placed = bar == Bar::left ? host && host->geometry.left() == 0
                : bar == Bar::bottom ? host && host->geometry.right() == kScreenWidth - 1 && host->geometry.bottom() == kScreenHeight - 1
                                     : host && host->geometry.right() == kScreenWidth - 1 && host->geometry.top() == 0;
            if (!icon || !placed) {
                last.reset();
                return false;
            }
            const bool still = last == icon->geometry;
            last = icon->geometry;
            return still;
        },
        kPatience);
    return settled ? icon : std::nullopt;
}

// An X server with a tray host along its top edge, and the application started on it.
struct TrayDesktop {
    std::unique_ptr<test::XServer> server;
    std::unique_ptr<test::X11Client> x;
    std::unique_ptr<test::Child> tray;
    std::optional<test::X11Client::Window> host;
    test::TempDir home;
    std::map<std::string, std::string> environment;
    std::unique_ptr<test::Child> app;
    std::optional<test::X11Client::Window> icon;

    static bool available() { return !tool("Xvfb").empty() && !tool("trayer").empty(); }
    static std::string tool(const char* name) { return QStandardPaths::findExecutable(name).toStdString(); }

    // Fails the test when a step does not happen in time; the caller checks HasFatalFailure().
    void start(const std::string& settings = {}, std::unique_ptr<test::XServer> running = {}, Bar bar = Bar::top,
               const std::string& scale = {})
    {
        server = running ? std::move(running) : test::XServer::start(tool("Xvfb"), kScreenWidth, kScreenHeight);
        ASSERT_TRUE(server) << "the X server did not start";
        ASSERT_TRUE(test::waitFor([&] { return bool(x = test::X11Client::connect(server->display())); }, kPatience));

        tray = std::make_unique<test::Child>(tool("trayer"), trayerArguments(bar),
                                             std::map<std::string, std::string>{{"DISPLAY", server->display()}});
        ASSERT_TRUE(test::waitFor(
            [&] {
                host = x->find([](const auto& w) { return w.instance == "panel" && w.viewable; });
                return host.has_value();
            },
            kPatience))
            << "the tray host did not appear";

        test::writeFile(home / "world.json", kWorld);
        if (!settings.empty()) {
            std::filesystem::create_directories(home / "config" / "Vantile");
            test::writeFile(home / "config" / "Vantile" / "Vantile.conf", settings);
        }
        std::filesystem::create_directories(home / "runtime");
        ::chmod((home / "runtime").c_str(), 0700);
        environment = {{"DISPLAY", server->display()},
                       {"QT_QPA_PLATFORM", "xcb"},
                       {"QT_SCALE_FACTOR", scale},
                       {"VANTILE_WORLD", (home / "world.json").string()},
                       {"XDG_RUNTIME_DIR", (home / "runtime").string()},
                       {"XDG_CONFIG_HOME", (home / "config").string()},
                       // Leaks of the desktop's own libraries are not ours; everything else still counts.
                       {"LSAN_OPTIONS", "suppressions=" VANTILE_SOURCE_DIR "/tests/app/desktop-leaks.supp"}};
        app = std::make_unique<test::Child>(VANTILE_EXE, std::vector<std::string>{}, environment);

        icon = waitForTrayIcon(*x, bar);
        ASSERT_TRUE(icon) << "the tray icon did not appear";
    }
    std::optional<test::X11Client::Window> panel()
    {
        return x->find([](const auto& w) { return w.name == "Vantile Menu" && w.viewable; });
    }
};

TEST(Desktop, TrayIconPanelAndNotice)
{
    if (!TrayDesktop::available())
        GTEST_SKIP() << "needs Xvfb and trayer";
    TrayDesktop d;
    d.start();
    if (HasFatalFailure())
        return;
    test::X11Client* x = d.x.get();
    test::TempDir& home = d.home;
    test::Child& app = *d.app;
    const std::optional<test::X11Client::Window>& icon = d.icon;

    auto panel = [&] { return d.panel(); };
    x->click(icon->geometry.center(), 1);
    ASSERT_TRUE(test::waitFor([&] { return panel().has_value(); }, kPatience)) << "a click on the icon opens the panel";
    const QRect frame = panel()->geometry;
    EXPECT_EQ(frame.width(), 284);
    EXPECT_NEAR(frame.top(), icon->geometry.bottom() + 4, 3) << "3 points under the status button";
    EXPECT_LE(frame.right(), kScreenWidth - 4);
    EXPECT_TRUE(test::waitFor([&] { return drawn(*x, frame); }, kPatience)) << "the panel draws";
    saveArtefact(x->grab(), "open-panel.png");

    x->click({300, 500}, 1);
    EXPECT_TRUE(test::waitFor([&] { return !panel().has_value(); }, kPatience)) << "a click on the desktop hides the panel";

    // A world that cannot be read makes the next listing fail: opening the panel reloads, and
    // the failure comes up in the notice window.
    test::writeFile(home / "world.json", "{ not a world");
    x->click(icon->geometry.center(), 1);
    auto notice = [&] { return x->find([](const auto& w) { return w.name == "Vantile" && w.viewable; }); };
    ASSERT_TRUE(test::waitFor([&] { return notice().has_value(); }, kPatience)) << "the notice window opens";
    EXPECT_TRUE(test::waitFor([&] { return drawn(*x, notice()->geometry); }, kPatience)) << "the notice draws";
    saveArtefact(x->grab(), "notice.png");

    // SIGTERM ends the application the orderly way.
    EXPECT_EQ(app.terminate(kPatience), 0);
}

// Keysyms and modifier bits of the X server's default keyboard map.
constexpr std::uint32_t kControl = 0xffe3, kAlt = 0xffe9, kSuper = 0xffeb, kCapsLock = 0xffe5;
constexpr std::uint32_t kD = 0x64, kUp = 0xff52, kEscape = 0xff1b;
constexpr std::uint16_t kControlMask = 1 << 2, kMod1Mask = 1 << 3, kMod4Mask = 1 << 6;

// A tray at the bottom or the left edge: the panel opens 3 above the icon or 3 right of it,
// inside the screen, and it is a popup the taskbar and the pager leave out.
TEST(Desktop, ThePanelOpensBesideATrayAtTheBottomOrTheLeft)
{
    if (!TrayDesktop::available())
        GTEST_SKIP() << "needs Xvfb and trayer";
    const struct {
        Bar bar;
        int scale;
        const char* artefact;
    } cases[] = {{Bar::bottom, 1, "panel-bottom-tray.png"}, {Bar::left, 1, "panel-left-tray.png"},
                 {Bar::bottom, 2, "panel-bottom-tray-scale-2.png"}};
    for (const auto& c : cases) {
        const Bar bar = c.bar;
        const int k = c.scale; // server pixels per point
        SCOPED_TRACE(c.artefact);
        TrayDesktop d;
        d.start({}, {}, bar, k == 1 ? std::string() : std::to_string(k));
        if (HasFatalFailure())
            return;
        d.x->click(d.icon->geometry.center(), 1);
        ASSERT_TRUE(test::waitFor([&] { return d.panel().has_value(); }, kPatience)) << "a click on the icon opens the panel";
        const QRect frame = d.panel()->geometry;
        const QRect icon = d.icon->geometry;
        EXPECT_EQ(frame.width(), 284 * k);
        EXPECT_TRUE(QRect(0, 0, kScreenWidth, kScreenHeight).contains(frame));
        if (bar == Bar::bottom) {
            EXPECT_NEAR(frame.bottom() + 1, icon.top() - 3 * k, k) << "3 points above the status button";
            EXPECT_LE(frame.right(), kScreenWidth - 1 - 4 * k);
        } else {
            EXPECT_NEAR(frame.left(), icon.right() + 1 + 3 * k, k) << "3 points right of the status button";
            EXPECT_NEAR(frame.top(), icon.top(), k) << "level with it";
        }
        EXPECT_TRUE(test::waitFor([&] { return drawn(*d.x, frame); }, kPatience)) << "the panel draws";
        saveArtefact(d.x->grab(), c.artefact);

        const std::vector<std::string> state = d.x->atoms(d.panel()->id, "_NET_WM_STATE");
        for (const char* skip : {"_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"})
            EXPECT_NE(std::find(state.begin(), state.end(), skip), state.end()) << skip;
        const std::vector<std::string> type = d.x->atoms(d.panel()->id, "_NET_WM_WINDOW_TYPE");
        EXPECT_TRUE(type.empty() || type.front() != "_NET_WM_WINDOW_TYPE_NORMAL") << "not an ordinary window";

        // From the keyboard: Escape closes the panel, and "--show-menu" opens it on the running
        // application.
        ASSERT_TRUE(d.x->typeCombination({kEscape}));
        EXPECT_TRUE(test::waitFor([&] { return !d.panel().has_value(); }, kPatience)) << "Escape closes the panel";
        test::Child second(VANTILE_EXE, {"--show-menu"}, d.environment);
        EXPECT_TRUE(test::waitFor([&] { return !second.running(); }, kPatience)) << "the second start ends by itself";
        EXPECT_EQ(second.terminate(kPatience), 0);
        EXPECT_TRUE(test::waitFor([&] { return d.panel().has_value(); }, kPatience)) << "--show-menu opens the panel";
        EXPECT_EQ(d.app->terminate(kPatience), 0);
    }
}


TEST(Desktop, GlobalShortcutTogglesThePanelAlsoWithCapsLock)
{
    if (!TrayDesktop::available())
        GTEST_SKIP() << "needs Xvfb and trayer";
    TrayDesktop d;
    d.start("[General]\nenableShortcuts=true\n");
    if (HasFatalFailure())
        return;

    // The shortcuts are registered just after the tray icon shows: the first press that reaches
    // them opens the panel.
    ASSERT_TRUE(test::waitFor([&] { return d.x->typeCombinationIntoGrab({kControl, kAlt, kSuper, kD}); }, kPatience))
        << "the shortcut is registered";
    ASSERT_TRUE(test::waitFor([&] { return d.panel().has_value(); }, kPatience)) << "the shortcut opens the panel";
    ASSERT_TRUE(d.x->typeCombination({kControl, kAlt, kSuper, kD}));
    ASSERT_TRUE(test::waitFor([&] { return !d.panel().has_value(); }, kPatience)) << "and hides it again";

    // Caps Lock on changes the modifier state; the shortcut still works.
    ASSERT_TRUE(d.x->typeCombination({kCapsLock}));
    ASSERT_TRUE(d.x->typeCombination({kControl, kAlt, kSuper, kD}));
    EXPECT_TRUE(test::waitFor([&] { return d.panel().has_value(); }, kPatience)) << "with Caps Lock on";
    EXPECT_EQ(d.app->terminate(kPatience), 0);
}

TEST(Desktop, ACombinationHeldByAnotherClientTurnsTheShortcutsOff)
{
    if (!TrayDesktop::available())
        GTEST_SKIP() << "needs Xvfb and trayer";
    TrayDesktop d;
    // Another client holds Control-Alt-Super-Up before the application starts.
    d.server = test::XServer::start(TrayDesktop::tool("Xvfb"), kScreenWidth, 800);
    ASSERT_TRUE(d.server);
    std::unique_ptr<test::X11Client> other;
    ASSERT_TRUE(test::waitFor([&] { return bool(other = test::X11Client::connect(d.server->display())); }, kPatience));
    ASSERT_TRUE(other->grabKey(kUp, kControlMask | kMod1Mask | kMod4Mask));
    d.start("[General]\nenableShortcuts=true\n", std::move(d.server));
    if (HasFatalFailure())
        return;

    auto notice = [&] { return d.x->find([](const auto& w) { return w.name == "Vantile" && w.viewable; }); };
    ASSERT_TRUE(test::waitFor([&] { return notice().has_value(); }, kPatience)) << "the notice window opens";
    EXPECT_TRUE(test::waitFor(
        [&] {
            QSettings stored(QString::fromStdString((d.home / "config" / "Vantile" / "Vantile.conf").string()),
                             QSettings::IniFormat);
            return stored.value("enableShortcuts").toString() == "false";
        },
        kPatience))
        << "the option is stored off";
    // The D shortcut registered before the failure was undone with it.
    // A click on the icon, handled after the keys, then opens the panel; had the keys opened
    // it, the click would close it again.
    ASSERT_TRUE(d.x->typeCombination({kControl, kAlt, kSuper, kD}));
    d.x->click(d.icon->geometry.center(), 1);
    EXPECT_TRUE(test::waitFor([&] { return d.panel().has_value(); }, kPatience)) << "the keys did nothing";
    EXPECT_EQ(d.app->terminate(kPatience), 0);
}

TEST(Desktop, WithoutATrayTheSettingsOpenAndEveryWindowStaysOnTheScreen)
{
    const std::string xvfb = QStandardPaths::findExecutable("Xvfb").toStdString();
    const std::string trayer = QStandardPaths::findExecutable("trayer").toStdString();
    if (xvfb.empty() || trayer.empty())
        GTEST_SKIP() << "needs Xvfb and trayer";

    std::unique_ptr<test::XServer> server = test::XServer::start(xvfb, kScreenWidth, 800);
    ASSERT_TRUE(server) << "the X server did not start";
    std::unique_ptr<test::X11Client> x;
    ASSERT_TRUE(test::waitFor([&] { return bool(x = test::X11Client::connect(server->display())); }, kPatience));

    // The default world: a 1512-point panel beside a 1920-point monitor, wider than this screen.
    test::TempDir home;
    std::filesystem::create_directories(home / "runtime");
    ::chmod((home / "runtime").c_str(), 0700);
    test::Child app(VANTILE_EXE, {},
                    {{"DISPLAY", server->display()},
                     {"QT_QPA_PLATFORM", "xcb"},
                     {"VANTILE_WORLD", ""},
                     {"XDG_RUNTIME_DIR", (home / "runtime").string()},
                     {"XDG_CONFIG_HOME", (home / "config").string()},
                     {"LSAN_OPTIONS", "suppressions=" VANTILE_SOURCE_DIR "/tests/app/desktop-leaks.supp"}});

    const QRect screen(0, 0, kScreenWidth, 800);
    auto viewable = [&](const char* name) {
        return x->find([&](const auto& w) { return w.name == QString::fromUtf8(name) && w.viewable; });
    };
    // No tray: the settings window opens, with a notice that names the system tray.
    ASSERT_TRUE(test::waitFor([&] { return viewable("Vantile Settings") && viewable("Vantile"); }, kPatience))
        << "the settings window and the notice open";
    EXPECT_TRUE(test::waitFor([&] { return drawn(*x, viewable("Vantile Settings")->geometry) && drawn(*x, viewable("Vantile")->geometry); },
                              kPatience))
        << "they draw";
    EXPECT_TRUE(screen.contains(viewable("Vantile Settings")->geometry));
    EXPECT_TRUE(screen.contains(viewable("Vantile")->geometry));
    saveArtefact(x->grab(), "no-tray.png");

    // A tray host that starts later gets the icon by itself.
    test::Child tray(trayer, trayerArguments(Bar::top), {{"DISPLAY", server->display()}});
    const std::optional<test::X11Client::Window> icon = waitForTrayIcon(*x);
    ASSERT_TRUE(icon) << "the tray icon did not appear";

    // The panel is placed by the real tray icon, not by the wider simulated space.
    x->click(icon->geometry.center(), 1);
    ASSERT_TRUE(test::waitFor([&] { return viewable("Vantile Menu").has_value(); }, kPatience));
    const QRect panel = viewable("Vantile Menu")->geometry;
    EXPECT_TRUE(test::waitFor([&] { return drawn(*x, panel); }, kPatience)) << "the panel draws";
    EXPECT_TRUE(screen.contains(panel)) << panel.x() << ", " << panel.y() << " " << panel.width() << " × " << panel.height();
    EXPECT_EQ(panel.right(), kScreenWidth - 1 - 4) << "4 points from the screen's edge";
    saveArtefact(x->grab(), "panel-on-a-narrow-screen.png");

    EXPECT_EQ(app.terminate(kPatience), 0);
}

// A common desktop: openbox with tint2's bar at the bottom (taskbar and tray, keeping its strip
// free of windows). The panel opens 3 points above the icon, inside the free area, and it is
// not a taskbar entry.
TEST(Desktop, UnderOpenboxAndTint2ThePanelOpensAboveTheIconAndStaysOffTheTaskbar)
{
    const std::string xvfb = QStandardPaths::findExecutable("Xvfb").toStdString();
    const std::string openbox = QStandardPaths::findExecutable("openbox").toStdString();
    const std::string tint2 = QStandardPaths::findExecutable("tint2").toStdString();
    if (xvfb.empty() || openbox.empty() || tint2.empty())
        GTEST_SKIP() << "needs Xvfb, openbox and tint2";
    std::unique_ptr<test::XServer> server = test::XServer::start(xvfb, kScreenWidth, kScreenHeight);
    ASSERT_TRUE(server) << "the X server did not start";
    std::unique_ptr<test::X11Client> x;
    ASSERT_TRUE(test::waitFor([&] { return bool(x = test::X11Client::connect(server->display())); }, kPatience));
    test::Child manager(openbox, {"--sm-disable"}, {{"DISPLAY", server->display()}});
    ASSERT_TRUE(test::waitFor([&] { return x->selectionOwned("WM_S0"); }, kPatience)) << "the window manager runs";
    test::TempDir home;
    test::Child bar(tint2, {}, {{"DISPLAY", server->display()}, {"HOME", home.path().string()}, {"XDG_CONFIG_HOME", (home / "config").string()}});
    ASSERT_TRUE(test::waitFor([&] { return x->selectionOwned("_NET_SYSTEM_TRAY_S0"); }, kPatience)) << "tint2's tray runs";

    test::writeFile(home / "world.json", kWorld);
    std::filesystem::create_directories(home / "runtime");
    ::chmod((home / "runtime").c_str(), 0700);
    test::Child app(VANTILE_EXE, {},
                    {{"DISPLAY", server->display()},
                     {"QT_QPA_PLATFORM", "xcb"},
                     {"VANTILE_WORLD", (home / "world.json").string()},
                     {"XDG_RUNTIME_DIR", (home / "runtime").string()},
                     {"XDG_CONFIG_HOME", (home / "config").string()},
                     {"LSAN_OPTIONS", "suppressions=" VANTILE_SOURCE_DIR "/tests/app/desktop-leaks.supp"}});
    // The icon, once embedded at the bottom and still.
    std::optional<test::X11Client::Window> icon;
    std::optional<QRect> last;
    ASSERT_TRUE(test::waitFor(
        [&] {
            icon = x->find([](const auto& w) { return w.instance == "vantile" && w.viewable && w.geometry.width() <= 64; });
            if (!icon || icon->geometry.bottom() < kScreenHeight - 64) {
                last.reset();
                return false;
            }
            const bool still = last == icon->geometry;
            last = icon->geometry;
            return still;
        },
        kPatience))
        << "the tray icon did not appear in tint2's tray";
    std::optional<test::X11Client::Window> panel;
    ASSERT_TRUE(test::waitFor(
        [&] {
            x->click(icon->geometry.center(), 1);
            return test::waitFor(
                [&] { return bool(panel = x->find([](const auto& w) { return w.name == "Vantile Menu" && w.viewable; })); }, 3s);
        },
        kPatience))
        << "a click on the icon opens the panel";
    ASSERT_TRUE(test::waitFor(
        [&] {
            panel = x->find([](const auto& w) { return w.name == "Vantile Menu" && w.viewable; });
            return panel && drawn(*x, panel->geometry);
        },
        kPatience));
    const QRect frame = panel->geometry;
    // tint2's bar: the top of the strip it keeps free.
    const std::optional<test::X11Client::Window> tint = x->find([](const auto& w) { return w.instance == "tint2" && w.viewable; });
    ASSERT_TRUE(tint);
    EXPECT_EQ(frame.width(), 284);
    EXPECT_NEAR(frame.bottom() + 1, tint->geometry.top() - 3, 1) << "3 points above the bar that holds the icon";
    EXPECT_TRUE(QRect(0, 0, kScreenWidth, kScreenHeight).contains(frame));
    const std::vector<std::string> state = x->atoms(panel->id, "_NET_WM_STATE");
    EXPECT_NE(std::find(state.begin(), state.end(), "_NET_WM_STATE_SKIP_TASKBAR"), state.end());
    saveArtefact(x->grab(), "panel-openbox-tint2.png");
    EXPECT_EQ(app.terminate(kPatience), 0);
}

// At scale 2 on a 1080-line screen under a window manager the settings window, taller than the
// usable area, is shrunk to it with its title bar on the screen; a frame saved with the title
// bar above the screen is moved down again.
TEST(Desktop, TheSettingsWindowKeepsItsTitleBarOnTheScreenAtScale2)
{
    const std::string xvfb = QStandardPaths::findExecutable("Xvfb").toStdString();
    const std::string openbox = QStandardPaths::findExecutable("openbox").toStdString();
    if (xvfb.empty() || openbox.empty())
        GTEST_SKIP() << "needs Xvfb and openbox";
    for (const char* saved : {"", "[General]\nNSWindow%20Frame%20OvralisSettings=@ByteArray(140 0 820 540)\n"}) {
        SCOPED_TRACE(*saved ? "a saved frame above the screen" : "a new frame");
        std::unique_ptr<test::XServer> server = test::XServer::start(xvfb, 1920, 1080);
        ASSERT_TRUE(server) << "the X server did not start";
        std::unique_ptr<test::X11Client> x;
        ASSERT_TRUE(test::waitFor([&] { return bool(x = test::X11Client::connect(server->display())); }, kPatience));
        test::Child manager(openbox, {"--sm-disable"}, {{"DISPLAY", server->display()}});
        ASSERT_TRUE(test::waitFor([&] { return x->selectionOwned("WM_S0"); }, kPatience)) << "the window manager runs";

        test::TempDir home;
        std::filesystem::create_directories(home / "runtime");
        ::chmod((home / "runtime").c_str(), 0700);
        if (*saved) {
            std::filesystem::create_directories(home / "config" / "Vantile");
            test::writeFile(home / "config" / "Vantile" / "Vantile.conf", saved);
        }
        test::Child app(VANTILE_EXE, {"--settings"},
                        {{"DISPLAY", server->display()},
                         {"QT_QPA_PLATFORM", "xcb"},
                         {"QT_SCALE_FACTOR", "2"},
                         {"VANTILE_WORLD", ""},
                         {"XDG_RUNTIME_DIR", (home / "runtime").string()},
                         {"XDG_CONFIG_HOME", (home / "config").string()},
                         {"LSAN_OPTIONS", "suppressions=" VANTILE_SOURCE_DIR "/tests/app/desktop-leaks.supp"}});
        // The client window of the settings, once framed, still, and (on a loaded machine the
        // application places it a while after the window manager framed it) on the screen.
        const QRect screen(0, 0, 1920, 1080);
        QRect outer;
        std::optional<QRect> last;
        auto framed = [&] {
            const auto w = x->find([](const auto& w) { return w.name == "Vantile Settings" && w.viewable; });
            const std::vector<std::uint32_t> extents = w ? x->cardinals(w->id, "_NET_FRAME_EXTENTS") : std::vector<std::uint32_t>{};
            if (!w || extents.size() != 4 || extents[2] == 0) {
                last.reset();
                return false;
            }
            outer = w->geometry.adjusted(-int(extents[0]), -int(extents[2]), int(extents[1]), int(extents[3]));
            const bool still = last == outer;
            last = outer;
            return still;
        };
        ASSERT_TRUE(test::waitFor(framed, kPatience)) << "the settings window did not open framed";
        test::waitFor([&] { return framed() && screen.contains(outer); }, 15s);
        EXPECT_TRUE(screen.contains(outer))
            << "title bar and frame on the screen: " << outer.x() << ", " << outer.y() << " " << outer.width() << " × " << outer.height();
        EXPECT_GE(outer.height(), 1000) << "shrunk to the screen, not smaller";
        saveArtefact(x->grab(), *saved ? "settings-scale-2-saved-frame.png" : "settings-scale-2.png");
        EXPECT_EQ(app.terminate(kPatience), 0);
    }
}

#else

TEST(Desktop, TrayIconPanelAndNotice)
{
    GTEST_SKIP() << "built without the XTEST client library";
}

#endif

} // namespace
} // namespace vantile

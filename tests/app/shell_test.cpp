/*
 * Tests of OvraApplication, the shell, run inside the Shell fixture. Shell wires an in-memory
 * simulated world and fake desktop services (status item, click monitors, activation policy, real
 * screens, pointer) to a virtual scheduler, so "the next turn" and delays advance only when a test
 * runs or advances the scheduler. The tests cover launch and its flags, the table of auxiliary
 * windows and their frames, placing the menu panel on the real desktop, outside presses, the
 * notice and confirmation windows, streams and the single-instance handshake.
 */
#include "app/app_menu_panel.h"
#include "app/aux_window.h"
#include "app/ovra_application.h"
#include "app/single_instance.h"
#include "async/virtual_scheduler.h"
#include "dialogs/confirm_view.h"
#include "dialogs/new_screen_form.h"
#include "dialogs/notice_view.h"
#include "menu/footer_button.h"
#include "menu/menu_rows.h"
#include "menu/quick_panel.h"
#include "platform/fake/shell_fakes.h"
#include "state/user_defaults.h"

#include <QAccessible>
#include <QApplication>
#include <QPointer>

#include "support/temp_dir.h"
#include "support/worlds.h"

#include <QAction>
#include <QLabel>
#include <QLocalServer>
#include <QMenu>
#include <QMenuBar>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <QTimer>

#include <atomic>
#include <cmath>
#include <functional>
#include <memory>
#include <thread>

namespace vantile {
namespace {

using namespace std::chrono_literals;
using platform::Activation;
using platform::Point;
using platform::PressKind;
using platform::Rect;
using platform::fake::FakeShellServices;
using platform::fake::FakeStatusItem;
namespace sim = platform::sim;

// A (1): the built-in laptop screen with the menu bar; B (2): a larger screen to its right.
sim::WorldModel twoScreens()
{
    // A has modes 1 (1512 × 982, current) and 2 (1280 × 800). B starts at x 1512, so the simulated
    // layout matches kLeftScreen and kRightScreen below.
    sim::WorldModel m;
    sim::SimDisplay a = test::display(1, "4C1F0B52-6E3A-4D8B-9A41-2F7C9E1D0A01");
    a.builtIn = true;
    a.screenName = "Built-in Panel";
    a.modes = {test::mode(1, 1512, 982, 1512, 982, 60), test::mode(2, 1280, 800, 1280, 800, 60)};
    a.currentMode = 1;
    sim::SimDisplay b = test::display(2, "9E8A7D21-3B4C-4F10-8C6E-5A2B1D3E4F02");
    b.screenName = "Studio";
    b.modes = {test::mode(11, 1920, 1080, 1920, 1080, 60), test::mode(12, 1280, 720, 1280, 720, 60)};
    b.currentMode = 11;
    b.origin = {1512, 0};
    m.displays = {a, b};
    return m;
}

// The status button in the laptop's menu bar.
const Rect kButton{1400, 0, 24, 24};

// The real desktop of most tests has the simulated layout: a 24-point bar along the top of
// each screen.
const platform::RealScreen kLeftScreen{{0, 0, 1512, 982}, {0, 24, 1512, 958}};
// Begins where the left screen ends. Both visible frames start 24 below the top, the bar height
// that menuBarScreen is given.
const platform::RealScreen kRightScreen{{1512, 0, 1920, 1080}, {1512, 24, 1920, 1056}};

// The shell on a small in-memory world, fake desktop services and virtual time.
struct Shell {
    // Member order matters: scope is built from scheduler, defaults from dir, and world from
    // installed. Members are built in this order, so moving one above what it uses breaks
    // construction.
    async::VirtualScheduler scheduler;
    async::ScopedScheduler scope{scheduler};
    test::TempDir dir;
    test::InstalledWorld installed;
    sim::World& world;
    // Backed by an INI file in the fixture's own temporary directory unless a store path is given.
    // Two Shells given the same store see each other's saved values.
    UserDefaults defaults;
    FakeShellServices desktop;
    std::unique_ptr<OvraApplication> app;

    // The world's clock and both delivery hooks post onto the virtual scheduler, so a configurator
    // or capture delay of N ms passes only when the scheduler is run or advanced.
    explicit Shell(sim::WorldModel model = twoScreens(), QString store = {})
        : installed(std::move(model))
        , world(installed.world())
        , defaults(std::make_unique<QSettings>(store.isEmpty() ? QString::fromStdString((dir / "defaults.ini").string()) : store,
                                               QSettings::IniFormat))
    {
        world.setClock([this] { return std::int64_t(scheduler.now().count()); });
        installed.platform().configurator().setDelivery([this](std::int64_t delayMs, std::function<void()> work) {
            scheduler.postAfter(std::chrono::milliseconds(delayMs), std::move(work));
        });
        installed.platform().screenCapture().setDelivery([this](std::int64_t delayMs, std::function<void()> work) {
            scheduler.postAfter(std::chrono::milliseconds(delayMs), std::move(work));
        });
        // The real screens are set before the application is built; tests that change them
        // afterwards do so before launch or before reopening the panel.
        desktop.screens = {kLeftScreen, kRightScreen};
        app = std::make_unique<OvraApplication>(defaults, desktop);
    }
    // The application goes first; the scheduler is then drained so work its teardown posted runs
    // while the fixture's other members still exist.
    ~Shell()
    {
        app.reset();
        scheduler.runUntilIdle();
    }

    // The status item's rect is set after launch and before the idle run, so work launch deferred
    // to the next turn finds the button at kButton.
    void launch(const QStringList& arguments = {})
    {
        app->launch(arguments);
        status().rect = kButton;
        scheduler.runUntilIdle();
    }
    FakeStatusItem& status() { return *desktop.statusItem; }
    OvraState& ovra() { return app->ovra(); }
    bool panelShown() { return app->panel()->isVisible(); }
    AuxWindow* window(const QString& key) { return app->window(key); }
    // The default timestamp is the current shell clock; a press is followed by an idle run, so its
    // deferred effects are visible at once.
    void press(PressKind kind, Point at, double timestamp = platform::shellClock())
    {
        status().press(kind, at, timestamp);
        scheduler.runUntilIdle();
    }
    // An unknown id records a failure but returns a default display, so the test carries on to
    // report its other checks.
    OvraDisplay listed(DisplayID id)
    {
        for (const OvraDisplay& d : ovra().displays())
            if (d.id == id)
                return d;
        ADD_FAILURE() << "display " << id << " is not listed";
        return {};
    }
    // Reads under the world's lock; 0 stands for a display with no current mode.
    int shownMode(DisplayID id)
    {
        auto guard = world.lock();
        return world.view().find(id)->display.currentMode.value_or(0);
    }
    // Opens a preview of A's second mode.
    void previewChange()
    {
        const OvraDisplay a = listed(1);
        ovra().changeMode(a, a.modes[1].width == 1280 ? a.modes[1] : a.modes[0]);
        scheduler.runUntilIdle();
    }
};

TEST(Launch, BuildsTheShellAndStartsTheState)
{
    Shell s;
    s.launch();
    FakeStatusItem& item = s.status();
    EXPECT_EQ(item.image, "VantileStatusTemplate");
    EXPECT_TRUE(item.imageIsTemplate);
    EXPECT_EQ(item.imageDescription, "Vantile");
    EXPECT_EQ(item.accessibilityLabel, "Vantile");
    EXPECT_EQ(item.toolTip, "Vantile");
    EXPECT_TRUE(item.shown);

    AppMenuPanel* panel = s.app->panel();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->windowTitle(), "Vantile Menu");
    EXPECT_EQ(panel->size(), QSize(284, 255));
    EXPECT_FALSE(panel->isVisible());
    EXPECT_TRUE(panel->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(panel->windowFlags() & Qt::WindowStaysOnTopHint);

    EXPECT_EQ(s.ovra().displays().size(), 2u) << "the state was started";
    // Exactly one click monitor is installed at launch; Termination checks that it is removed.
    EXPECT_EQ(s.desktop.clicks.installed(), 1u);
    EXPECT_TRUE(s.app->windowKeys().isEmpty());
    EXPECT_TRUE(s.desktop.policy.changes.empty()) << "no policy is set at launch";

    // The main menu: the application menu and Edit.
    const auto menus = s.app->mainMenu()->actions();
    ASSERT_EQ(menus.size(), 2);
    // The application menu has an empty title; its items are reached through menus[0]->menu().
    EXPECT_EQ(menus[0]->text(), "");
    EXPECT_EQ(menus[1]->text(), "Edit");
    const auto items = menus[0]->menu()->actions();
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[0]->text(), "Settings…");
    EXPECT_EQ(items[0]->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Comma));
    EXPECT_TRUE(items[1]->isSeparator());
    EXPECT_EQ(items[2]->text(), "Quit Vantile");
    EXPECT_EQ(items[2]->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
    QStringList edit;
    for (QAction* a : menus[1]->menu()->actions())
        edit << a->text() + " " + a->shortcut().toString();
    EXPECT_EQ(edit, QStringList({"Cut Ctrl+X", "Copy Ctrl+C", "Paste Ctrl+V", "Select All Ctrl+A"}));
    // Its commands work from the panel's keyboard too.
    EXPECT_TRUE(panel->actions().contains(items[0]));
    EXPECT_TRUE(panel->actions().contains(items[2]));

    // Triggering Settings… opens the "settings" window, which then receives the key press below.
    items[0]->trigger();
    AuxWindow* settings = s.window("settings");
    ASSERT_NE(settings, nullptr);

    // Ctrl+Q in any of the application's windows is "Quit Vantile".
    QSignalSpy quit(items[2], &QAction::triggered);
    settings->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(settings));
    QTest::keyClick(settings, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(quit.count(), 1);
    // Quitting marks the main loop to end; run it once so that later tests in this process can
    // still wait for events.
    QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
}

TEST(Launch, TheNavigationIsWiredBeforeTheStateStarts)
{
    // The first listing fails: the start's own reload reports it through the notice window.
    Shell s;
    // The first call to onlineDisplays fails once; the launch's own reload then reports through
    // the notice window, which only works if the shell listens to the state before starting it.
    s.world.failCall("onlineDisplays", platform::kFailure, 1);
    s.launch();
    AuxWindow* notice = s.window("notice");
    ASSERT_NE(notice, nullptr);
    auto* view = qobject_cast<NoticeView*>(notice->content());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->messageLabel()->text(), s.ovra().notice().value_or(""));
}

// Flags given at launch take effect only after the scheduler runs, and --settings wins over
// --show-menu in either order.
TEST(Launch, FlagsActOnTheNextTurnAndSettingsWins)
{
    const struct {
        QStringList arguments;
        bool settings;
        bool panel;
    } cases[] = {
        {{"vantile", "--settings", "--show-menu"}, true, false},
        {{"vantile", "--show-menu", "--settings"}, true, false},
        {{"vantile", "--show-menu"}, false, true},
        {{"vantile"}, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        Shell s;
        s.app->launch(c.arguments);
        // Checked before the idle run: the flags haven't acted yet.
        EXPECT_EQ(s.window("settings"), nullptr);
        EXPECT_FALSE(s.panelShown());
        s.scheduler.runUntilIdle();
        EXPECT_EQ(s.window("settings") != nullptr, c.settings);
        EXPECT_EQ(s.panelShown(), c.panel);
    }
}

// With a preview open (A in mode 2), terminate removes the click monitor and puts A back in mode
// 1; a second terminate repeats neither step.
TEST(Termination, RemovesTheMonitorsAndRestoresTheDisplays)
{
    Shell s;
    s.launch();
    s.previewChange();
    ASSERT_EQ(s.shownMode(1), 2);
    ASSERT_NE(s.window("confirm"), nullptr);
    s.app->terminate();
    EXPECT_EQ(s.desktop.clicks.log, (std::vector<std::string>{"install", "remove"}));
    EXPECT_EQ(s.shownMode(1), 1) << "the preview was reverted";
    s.app->terminate();
    EXPECT_EQ(s.desktop.clicks.log.size(), 2u) << "the steps run once";
}

// Regular is applied whenever the settings window opens or the option is switched on while it
// shows, even to the same value. Accessory is applied when settings closes with the option off.
// Hiding settings or opening other windows changes nothing.
TEST(ActivationPolicy, DockOptionRules)
{
    const struct {
        const char* what;
        bool dockOption;
        std::function<void(Shell&)> act;
        std::vector<Activation> expected;
    } cases[] = {
        {"settings with the option on", true, [](Shell& s) { s.app->openSettings(); }, {Activation::Regular}},
        {"settings with the option off", false, [](Shell& s) { s.app->openSettings(); }, {}},
        {"option on while settings shows", false,
         [](Shell& s) {
             s.app->openSettings();
             s.ovra().options().setDockForSettings(true);
         },
         {Activation::Regular}},
        {"the same value again still applies", true,
         [](Shell& s) {
             s.app->openSettings();
             s.ovra().options().setDockForSettings(true);
         },
         {Activation::Regular, Activation::Regular}},
        {"option off with no settings window", true, [](Shell& s) { s.ovra().options().setDockForSettings(false); }, {}},
        {"option off after settings closed", true,
         [](Shell& s) {
             s.app->openSettings();
             s.window("settings")->close();
             s.ovra().options().setDockForSettings(false);
         },
         {Activation::Regular, Activation::Accessory}},
        {"option off while settings is hidden", true,
         [](Shell& s) {
             s.app->openSettings();
             s.window("settings")->hide();
             s.ovra().options().setDockForSettings(false);
         },
         {Activation::Regular}},
        {"closing settings with the option off", false,
         [](Shell& s) {
             s.app->openSettings();
             s.window("settings")->close();
         },
         {Activation::Accessory}},
        {"other windows leave the policy alone", true,
         [](Shell& s) {
             s.app->showError("Something failed.");
             s.window("notice")->close();
             s.app->openModes(s.listed(1));
         },
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Shell s;
        // The option is set before launch, so the rows only see the policy changes their actions
        // cause.
        s.ovra().options().setDockForSettings(c.dockOption);
        s.launch();
        c.act(s);
        EXPECT_EQ(s.desktop.policy.changes, c.expected);
    }
}

// Opening a key already open brings the same window forward with its geometry kept, and each
// opening counts as one more activation.
TEST(Windows, OneWindowPerKeyAndPerDisplay)
{
    Shell s;
    s.launch();
    s.app->openSettings();
    AuxWindow* settings = s.window("settings");
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(s.desktop.policy.activations, 1);
    settings->move(settings->pos() + QPoint(30, 20));
    const QRect moved = settings->geometry();
    s.app->openSettings();
    EXPECT_EQ(s.window("settings"), settings);
    EXPECT_EQ(settings->geometry(), moved) << "brought forward unchanged";
    EXPECT_EQ(s.desktop.policy.activations, 2);

    const OvraDisplay a = s.listed(1);
    const OvraDisplay b = s.listed(2);
    s.app->openModes(a);
    s.app->openModes(b);
    s.app->openModes(a);
    s.app->openInfo(a);
    s.app->openOverride(b);
    // One window per kind and display key, however often it is opened; the keys come back in this
    // order.
    EXPECT_EQ(s.app->windowKeys(), QStringList({"info-" + a.key, "modes-" + a.key, "modes-" + b.key, "override-" + b.key, "settings"}));

    // A closed window leaves the table and is never reused.
    QPointer<AuxWindow> modes = s.window("modes-" + a.key);
    modes->close();
    EXPECT_EQ(s.window("modes-" + a.key), nullptr);
    // The closed window is removed from the table at once but deleted later; delivering the
    // deferred deletes shows the QPointer going null.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(modes.isNull());
    s.app->openModes(a);
    EXPECT_NE(s.window("modes-" + a.key), nullptr);

    // The application keeps running with its last window closed.
    for (const QString& key : s.app->windowKeys())
        s.window(key)->close();
    EXPECT_TRUE(s.app->windowKeys().isEmpty());
    EXPECT_TRUE(s.status().shown);
}

// For a window without Resizable, the minimum size equals the maximum, which fixes its size. Only
// the settings window has an autosave name.
TEST(Windows, TheTableOfWindows)
{
    const struct {
        const char* key;
        const char* title;
        QSize size;
        bool closable;
        bool resizable;
        QSize minimum;
        bool floating;
    } cases[] = {
        {"settings", "Vantile Settings", {820, 608}, true, true, {660, 415}, false},
        {"notice", "Vantile", {410, 154}, true, false, {}, true},
        {"new", "Virtual Screen", {458, 326}, true, false, {}, false},
        {"modes-K", "Display Mode", {500, 480}, true, true, {390, 320}, false},
        {"info-K", "Display Information", {450, 353}, true, false, {}, false},
        {"override-K", "Display Override", {490, 462}, true, true, {390, 320}, false},
        {"confirm", "Confirm Display Change", {375, 115}, false, false, {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        const WindowSpec windowSpec = OvraApplication::windowSpec(c.key);
        EXPECT_EQ(windowSpec.title, c.title);
        EXPECT_EQ(windowSpec.size, c.size);
        EXPECT_EQ(bool(windowSpec.style & WindowSpec::Closable), c.closable);
        EXPECT_EQ(bool(windowSpec.style & WindowSpec::Resizable), c.resizable);
        EXPECT_EQ(windowSpec.minimumSize.value_or(QSize()), c.minimum);
        EXPECT_EQ(windowSpec.floating, c.floating);
        EXPECT_EQ(windowSpec.autosaveName, QString(c.key) == "settings" ? "OvralisSettings" : "");

        // Built with no parent, so the window dies at the end of each loop turn.
        AuxWindow window(windowSpec, nullptr, {});
        EXPECT_EQ(window.windowTitle(), c.title);
        EXPECT_EQ(window.size(), c.size);
        EXPECT_EQ(bool(window.windowFlags() & Qt::WindowCloseButtonHint), c.closable);
        EXPECT_EQ(bool(window.windowFlags() & Qt::WindowStaysOnTopHint), c.floating);
        if (c.resizable)
            EXPECT_EQ(window.minimumSize(), c.minimum);
        else
            EXPECT_EQ(window.minimumSize(), window.maximumSize());
    }
}

// The two Shells share one store file, so the frame saved at close is read back by the second
// launch.
TEST(Windows, TheSettingsFrameIsSavedAcrossLaunches)
{
    test::TempDir dir;
    const QString store = QString::fromStdString((dir / "defaults.ini").string());
    QRect saved;
    {
        Shell s(twoScreens(), store);
        s.launch();
        s.app->openSettings();
        AuxWindow* w = s.window("settings");
        w->setGeometry(60, 40, 700, 500);
        saved = w->geometry();
        w->close();
    }
    Shell s(twoScreens(), store);
    s.launch();
    s.app->openSettings();
    EXPECT_EQ(s.window("settings")->geometry(), saved);
}

// The real desktop of these tests: one 800 × 600 screen with a 24-point top bar, smaller than
// the simulated world.
const platform::RealScreen kSmallDesktop{{0, 0, 800, 600}, {0, 24, 800, 576}};

// The available area is cut to whole points before the containment test, so a frame reaching past
// the area by even one point fails.
bool onScreen(const QRect& frame, const platform::RealScreen& screen)
{
    const Rect& a = screen.available;
    return QRect(int(a.x), int(a.y), int(a.width), int(a.height)).contains(frame);
}

TEST(RealDesktop, ThePanelStaysOnTheRealScreenUnderTheStatusItem)
{
    Shell s;
    s.desktop.screens = {kSmallDesktop};
    s.launch();
    // Opened from the wide second screen's menu bar: the rule puts it far to the right.
    s.press(PressKind::Primary, {3300, 10});
    ASSERT_TRUE(s.panelShown());
    EXPECT_TRUE(onScreen(s.app->panel()->geometry(), kSmallDesktop)) << s.app->panel()->geometry().x();
    s.app->hideMenu();

    // With the status item on a second real screen, the panel is kept on that one.
    const platform::RealScreen right{{800, 0, 1920, 1080}, {800, 24, 1920, 1056}};
    s.desktop.screens = {kSmallDesktop, right};
    s.app->openMenu();
    EXPECT_TRUE(onScreen(s.app->panel()->geometry(), right)) << s.app->panel()->geometry().x();
    // A panel taller than the screen is cut to it.
    s.desktop.screens = {kSmallDesktop};
    // A report of 900 is cut to the available height less both gaps: 576 - 3 - 6 = 567.
    s.app->panelMeasured(900);
    s.scheduler.runUntilIdle();
    EXPECT_TRUE(onScreen(s.app->panel()->geometry(), kSmallDesktop));
    EXPECT_EQ(s.app->panel()->height(), 576 - 3 - 6) << "the gaps above and below are kept";
}

TEST(RealDesktop, CentredWindowsAndTheConfirmationStayOnTheRealScreen)
{
    sim::WorldModel wide = twoScreens();
    // A 2560 × 1600 mode is added first in A's list, so a.modes[0] is the one larger than the real
    // screen.
    wide.displays[0].modes.push_back(test::mode(3, 2560, 1600, 2560, 1600, 60));
    Shell s(wide);
    s.desktop.screens = {kSmallDesktop};
    s.launch();
    // A larger mode under preview: the confirmation is centred on the new simulated size.
    const OvraDisplay a = s.listed(1);
    ASSERT_EQ(a.modes[0].width, 2560);
    s.ovra().changeMode(a, a.modes[0]);
    s.scheduler.runUntilIdle();
    AuxWindow* confirm = s.window("confirm");
    ASSERT_NE(confirm, nullptr);
    EXPECT_TRUE(onScreen(confirm->geometry(), kSmallDesktop)) << confirm->geometry().x() << ", " << confirm->geometry().y();
    // Each window opened here is centred on the real 800 × 600 screen, not on the larger simulated
    // displays.
    for (const char* key : {"new"}) {
        s.app->newScreen();
        EXPECT_TRUE(onScreen(s.window(key)->geometry(), kSmallDesktop)) << key;
    }
    s.app->showError("A failure.");
    EXPECT_TRUE(onScreen(s.window("notice")->geometry(), kSmallDesktop));
    s.app->openModes(s.listed(2));
    EXPECT_TRUE(onScreen(s.window("modes-" + s.listed(2).key)->geometry(), kSmallDesktop));
}

TEST(RealDesktop, ThePanelIsPlacedByTheRealTrayIconAndScreenAlone)
{
    // One tall real screen with its tray at the top right; the simulated displays lie elsewhere
    // and have other sizes.
    const platform::RealScreen tall{{0, 0, 1920, 1200}, {0, 24, 1920, 1176}};
    Shell s;
    s.desktop.screens = {tall};
    s.launch();
    s.status().rect = Rect{1880, 0, 24, 24};
    s.press(PressKind::Primary, {1890, 10});
    ASSERT_TRUE(s.panelShown());
    const int height = int(s.app->desiredHeight());
    // x is 1920 - 4 - 284 = 1632, and y is 24 + 3 = 27.
    EXPECT_EQ(s.app->panel()->geometry(), QRect(1920 - 4 - 284, 27, 284, height)) << "4 points from the edge, 3 under the bar";

    // Taller than any simulated display, as the real screen allows.
    s.app->panelMeasured(1150);
    s.scheduler.runUntilIdle();
    EXPECT_EQ(s.app->panel()->geometry(), QRect(1632, 27, 284, 1150));

    // A simulated display going away moves nothing on the real desktop.
    s.world.edit([](sim::WorldModel& m) { m.displays[1].online = false; });
    s.ovra().reload();
    s.scheduler.runUntilIdle();
    s.app->hideMenu();
    s.app->toggleMenu(std::nullopt);
    EXPECT_EQ(s.app->panel()->geometry(), QRect(1632, 27, 284, 1150));
    s.press(PressKind::Primary, {1890, 10});
    s.press(PressKind::Primary, {1890, 10});
    EXPECT_EQ(s.app->panel()->geometry(), QRect(1632, 27, 284, 1150));
}

TEST(RealDesktop, WindowsAreCentredOnTheRealScreen)
{
    // The simulated main display is larger and elsewhere; the windows are centred on the real
    // screen's free area.
    Shell s;
    s.desktop.screens = {kSmallDesktop};
    s.launch();
    s.app->showError("A failure.");
    AuxWindow* notice = s.window("notice");
    ASSERT_NE(notice, nullptr);
    // The available area of kSmallDesktop; the windows' frame centres must fall on its centre.
    const QRect area(0, 24, 800, 576);
    EXPECT_EQ(notice->frameGeometry().center(), area.center()) << notice->frameGeometry().x() << ", " << notice->frameGeometry().y();
    s.app->newScreen();
    EXPECT_EQ(s.window("new")->frameGeometry().center(), area.center());
}

TEST(RealDesktop, ARestoredFrameIsUsedOnlyWhileItLiesOnARealScreen)
{
    test::TempDir dir;
    const QString store = QString::fromStdString((dir / "defaults.ini").string());
    // Writes a saved frame as "x y w h" and lets the QSettings go out of scope before the Shell
    // opens the same file. It then returns the frame the settings window opened with.
    auto reopened = [&](const QByteArray& saved) {
        {
            QSettings settings(store, QSettings::IniFormat);
            settings.setValue("NSWindow Frame OvralisSettings", saved);
        }
        Shell s(twoScreens(), store);
        s.desktop.screens = {kSmallDesktop};
        s.launch();
        s.app->openSettings();
        const QRect frame = s.window("settings")->geometry();
        s.window("settings")->close();
        return frame;
    };
    // 5000, 4000 lies on no real screen, so the frame is moved onto kSmallDesktop.
    const QRect far = reopened("5000 4000 700 500");
    EXPECT_TRUE(onScreen(far, kSmallDesktop)) << far.x() << ", " << far.y();
    EXPECT_EQ(reopened("20 30 700 500"), QRect(20, 30, 700, 500))
        << "a frame on the screen is used";
    // 500 + 700 passes 800, so a frame only partly on the screen is brought fully onto it.
    const QRect partly = reopened("500 300 700 500");
    EXPECT_TRUE(onScreen(partly, kSmallDesktop)) << "a frame partly on the screen is brought onto it";
}

// Thirty moves 16 ms apart cause no write, a 500 ms pause causes exactly one, and a move still
// waiting when the window closes is written at close.
TEST(Windows, TheSettingsFrameIsWrittenOnceItHasSettled)
{
    Shell s;
    s.launch();
    s.app->openSettings();
    AuxWindow* w = s.window("settings");
    int writes = 0;
    // Counts only writes of the settings frame key; bool adds as 0 or 1.
    QObject::connect(&s.defaults, &UserDefaults::valueChanged, [&](const QString& key) {
        writes += key == "NSWindow Frame OvralisSettings";
    });
    for (int i = 0; i < 30; ++i) {
        w->move(20 + i, 30 + i);
        QApplication::processEvents();
        s.scheduler.advance(std::chrono::milliseconds(16));
    }
    EXPECT_EQ(writes, 0) << "nothing while the window moves";
    s.scheduler.advance(std::chrono::milliseconds(500));
    EXPECT_EQ(writes, 1);
    auto frame = [&] {
        const QRect g = w->geometry();
        return QByteArray::number(g.x()) + ' ' + QByteArray::number(g.y()) + ' ' + QByteArray::number(g.width()) + ' '
            + QByteArray::number(g.height());
    };
    EXPECT_EQ(s.defaults.dataForKey("NSWindow Frame OvralisSettings"), frame());
    // A frame still settling is written at close.
    w->move(40, 50);
    QApplication::processEvents();
    const QByteArray last = frame();
    w->close();
    EXPECT_EQ(writes, 2);
    EXPECT_EQ(s.defaults.dataForKey("NSWindow Frame OvralisSettings"), last);
}

TEST(Launch, WithoutASystemTrayTheSettingsOpenWithANotice)
{
    Shell s;
    // With no status area, launch opens the settings and a notice about the system tray, and
    // leaves the state's own notice unset.
    s.desktop.statusArea = false;
    s.launch();
    EXPECT_TRUE(s.status().shown) << "the icon waits for a tray";
    ASSERT_NE(s.window("settings"), nullptr);
    AuxWindow* notice = s.window("notice");
    ASSERT_NE(notice, nullptr);
    const QString text = qobject_cast<NoticeView*>(notice->content())->messageLabel()->text();
    EXPECT_TRUE(text.contains("system tray")) << text.toStdString();
    EXPECT_FALSE(s.ovra().notice().has_value()) << "the state's notice is not set";

    // With a tray, no window opens at launch.
    Shell withTray;
    withTray.launch();
    EXPECT_TRUE(withTray.app->windowKeys().isEmpty());
}

TEST(Windows, EveryOpenerHidesThePanelFirst)
{
    const struct {
        const char* what;
        std::function<void(Shell&)> open;
    } openers[] = {
        {"settings", [](Shell& s) { s.app->openSettings(); }},
        {"settings again", [](Shell& s) {
             s.app->openSettings();
             s.app->openMenu();
             s.app->openSettings();
         }},
        {"notice", [](Shell& s) { s.app->showError("A failure."); }},
        {"new screen", [](Shell& s) { s.app->newScreen(); }},
        {"modes", [](Shell& s) { s.app->openModes(s.listed(1)); }},
        {"information", [](Shell& s) { s.app->openInfo(s.listed(2)); }},
        {"override", [](Shell& s) { s.app->openOverride(s.listed(2)); }},
        {"confirmation", [](Shell& s) { s.app->openConfirm(); }},
        {"through the state", [](Shell& s) { s.ovra().showModes(s.listed(2)); }},
    };
    for (const auto& o : openers) {
        SCOPED_TRACE(o.what);
        Shell s;
        s.launch();
        s.app->openMenu();
        ASSERT_TRUE(s.panelShown());
        // The status item stays highlighted while the panel shows; each opener clears both.
        ASSERT_TRUE(s.status().highlighted);
        o.open(s);
        EXPECT_FALSE(s.panelShown());
        EXPECT_FALSE(s.status().highlighted);
        EXPECT_FALSE(s.app->windowKeys().isEmpty());
    }
}

// A second message closes the first notice window and opens a new one, so the text shown is always
// the latest.
TEST(Notice, EachMessageGetsAFreshWindow)
{
    Shell s;
    s.launch();
    s.ovra().showMessage("The first failure.");
    QPointer<AuxWindow> first = s.window("notice");
    ASSERT_TRUE(first);
    s.ovra().showMessage("The second failure.");
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull()) << "the first notice window was closed";
    AuxWindow* second = s.window("notice");
    ASSERT_NE(second, nullptr);
    auto* view = qobject_cast<NoticeView*>(second->content());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->messageLabel()->text(), "The second failure.");
    EXPECT_TRUE(view->okButton()->isDefault());
}

// Ok and Return clear the state's notice, while the close button only closes the window and keeps
// it.
TEST(Notice, OkClearsTheNoticeAndTheCloseButtonKeepsIt)
{
    enum How { Ok, Return, CloseButton };
    for (How how : {Ok, Return, CloseButton}) {
        // The enum value is traced as a number: 0 is Ok, 1 is Return, 2 is CloseButton.
        SCOPED_TRACE(how);
        const bool ok = how != CloseButton;
        Shell s;
        s.launch();
        s.ovra().setNotice(QString("Keeping failed."));
        s.ovra().showMessage("Keeping failed.");
        AuxWindow* w = s.window("notice");
        ASSERT_NE(w, nullptr);
        if (how == Ok) {
            qobject_cast<NoticeView*>(w->content())->okButton()->click();
        } else if (how == Return) {
            w->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(w));
            QTest::keyClick(w, Qt::Key_Return);
        } else {
            w->close();
        }
        EXPECT_EQ(s.window("notice"), nullptr);
        EXPECT_EQ(s.ovra().notice(), ok ? std::nullopt : std::optional<QString>("Keeping failed."));
    }
}

// The notice keeps its 410 width and grows taller than 154, so the label gets at least the height
// it needs for that width.
TEST(Notice, ALongMessageIsNeverCut)
{
    Shell s;
    s.launch();
    // The sentence is repeated twelve times, far more than 154 points can hold.
    s.app->showError(QString("The display could not be configured because something went wrong. ").repeated(12));
    AuxWindow* w = s.window("notice");
    ASSERT_NE(w, nullptr);
    auto* view = qobject_cast<NoticeView*>(w->content());
    EXPECT_EQ(w->width(), 410);
    EXPECT_GT(w->height(), 154);
    EXPECT_GE(view->messageLabel()->height(), view->messageLabel()->heightForWidth(view->messageLabel()->width()));
}

TEST(NewScreen, ATemplateRequestOpensTheFormAnew)
{
    Shell s;
    s.launch();
    s.app->newScreen();
    QPointer<AuxWindow> form = s.window("new");
    ASSERT_TRUE(form);
    s.app->newScreen();
    EXPECT_EQ(s.window("new"), form.data()) << "without a template the open form comes forward";

    // A template request replaces the open form rather than bringing it forward, and the template
    // is cleared as it is taken.
    s.ovra().setVirtualTemplate(s.listed(2));
    s.ovra().showNewScreen();
    EXPECT_EQ(s.ovra().virtualTemplate(), std::nullopt) << "the template was taken";
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(form.isNull()) << "the open form was closed";
    ASSERT_NE(s.window("new"), nullptr);
    auto* fresh = qobject_cast<NewScreenForm*>(s.window("new")->content());
    ASSERT_NE(fresh, nullptr);
    // The new form's name comes from the template display B with " HiDPI" appended.
    EXPECT_EQ(fresh->nameField()->text(), s.listed(2).name + " HiDPI") << "made for the template";
    fresh->cancelButton()->click();
    EXPECT_EQ(s.window("new"), nullptr) << "Cancel closes the form's window";
}

// The confirmation has no close button and ignores close(). Only the state's closePreview removes
// it; Escape reverts A to mode 1, and Return keeps mode 2.
TEST(Confirmation, EscapeRevertsAndOnlyClosePreviewClosesTheWindow)
{
    for (bool keep : {false, true}) {
        SCOPED_TRACE(keep ? "Return keeps" : "Escape reverts");
        Shell s;
        s.launch();
        s.previewChange();
        ASSERT_EQ(s.shownMode(1), 2);
        AuxWindow* w = s.window("confirm");
        ASSERT_NE(w, nullptr);
        EXPECT_FALSE(w->windowFlags() & Qt::WindowCloseButtonHint);
        auto* view = qobject_cast<ConfirmView*>(w->content());
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->countdownLabel()->text(), "Your previous configuration returns in 15 seconds.");
        QAccessibleInterface* alert = QAccessible::queryAccessibleInterface(view);
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(alert->role(), QAccessible::AlertMessage) << "an alert to a screen reader";
        EXPECT_EQ(alert->text(QAccessible::Name), "Keep this display configuration?");

        // Nothing but the state closes it.
        w->close();
        EXPECT_EQ(s.window("confirm"), w);
        EXPECT_TRUE(w->isVisible());

        w->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(w));
        QTest::keyClick(w, keep ? Qt::Key_Return : Qt::Key_Escape);
        s.scheduler.runUntilIdle();
        EXPECT_EQ(s.ovra().countdown(), std::nullopt);
        EXPECT_EQ(s.window("confirm"), nullptr) << "closed through closePreview";
        EXPECT_EQ(s.shownMode(1), keep ? 2 : 1);
    }
}

// Any countdown above zero gives the seconds line, even "1 seconds". Zero, a negative count or
// none gives the choice line.
TEST(Confirmation, CountdownLines)
{
    const struct {
        std::optional<int> countdown;
        const char* text;
    } cases[] = {
        {15, "Your previous configuration returns in 15 seconds."},
        {1, "Your previous configuration returns in 1 seconds."},
        {0, "Restore the previous configuration or keep the current one."},
        {std::nullopt, "Restore the previous configuration or keep the current one."},
        {-2, "Restore the previous configuration or keep the current one."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ConfirmView::countdownText(c.countdown), c.text);

    Shell s;
    s.launch();
    s.app->openConfirm();
    auto* view = qobject_cast<ConfirmView*>(s.window("confirm")->content());
    // The label follows the state's countdown as it changes, with no reopening.
    s.ovra().setCountdown(7);
    EXPECT_EQ(view->countdownLabel()->text(), "Your previous configuration returns in 7 seconds.");
    s.ovra().setCountdown(std::nullopt);
    EXPECT_EQ(view->countdownLabel()->text(), "Restore the previous configuration or keep the current one.");
}

// Starting from 255, reports of 35 and 20 and reports within half a point (255.5, 254.5) leave the
// height at 255. 35.5, 255.6 and 400 are taken.
TEST(MenuPanel, HeightReports)
{
    const struct {
        double report;
        double desired;
    } cases[] = {{35, 255}, {20, 255}, {255.5, 255}, {254.5, 255}, {35.5, 35.5}, {255.6, 255.6}, {400, 400}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.report);
        Shell s;
        s.launch();
        // The content has reported its own height by now; start from the initial one.
        s.app->panelMeasured(255);
        ASSERT_EQ(s.app->desiredHeight(), 255);
        s.app->panelMeasured(c.report);
        EXPECT_EQ(s.app->desiredHeight(), c.desired);
    }

    // An accepted report re-places a visible panel on the next turn.
    Shell s;
    s.launch();
    s.app->panelMeasured(255);
    s.scheduler.runUntilIdle();
    s.app->openMenu();
    EXPECT_EQ(s.app->panel()->height(), 255);
    // An accepted report changes a visible panel only on the next turn, so the height is still 255
    // until the scheduler runs.
    s.app->panelMeasured(400);
    EXPECT_EQ(s.app->panel()->height(), 255);
    s.scheduler.runUntilIdle();
    EXPECT_EQ(s.app->panel()->height(), 400);
    // A hidden panel waits for its next opening.
    s.app->hideMenu();
    // While the panel is hidden, the new height is stored and used when the panel next opens.
    s.app->panelMeasured(300);
    s.scheduler.runUntilIdle();
    EXPECT_EQ(s.app->panel()->height(), 400);
    s.app->openMenu();
    EXPECT_EQ(s.app->panel()->height(), 300);
}

TEST(MenuPanel, StatusItemPresses)
{
    Shell s;
    s.launch();
    const double t = platform::shellClock();

    // A left press in the laptop's menu bar opens the panel under the button.
    s.press(PressKind::Primary, {1410, 10}, t - 0.25);
    EXPECT_TRUE(s.panelShown());
    EXPECT_TRUE(s.status().highlighted);
    EXPECT_EQ(s.app->lastLogoPress(), t - 0.25) << "the event's own time";
    EXPECT_EQ(s.app->menuScreen(), kLeftScreen.frame);
    EXPECT_EQ(s.app->menuAnchorX(), 1410);
    EXPECT_EQ(s.app->panel()->geometry(), QRect(1224, 27, 284, int(s.app->desiredHeight())));

    // A right press opens settings, does not toggle the panel, and still records the time.
    s.app->openMenu();
    s.press(PressKind::Secondary, {1410, 10}, t + 0.1);
    EXPECT_EQ(s.app->lastLogoPress(), t + 0.1);
    EXPECT_NE(s.window("settings"), nullptr);
    EXPECT_FALSE(s.panelShown()) << "hidden by the settings opener, not toggled";
    s.window("settings")->close();

    // A stale event time is not the press's time.
    s.press(PressKind::Primary, {1410, 10}, t - 30);
    EXPECT_TRUE(s.panelShown());
    EXPECT_NEAR(s.app->lastLogoPress(), platform::shellClock(), 0.5);

    // The toggle shortcut (no press) toggles without recording anything.
    const double recorded = s.app->lastLogoPress();
    s.app->toggleMenu(std::nullopt);
    EXPECT_FALSE(s.panelShown());
    s.app->toggleMenu(std::nullopt);
    EXPECT_TRUE(s.panelShown());
    EXPECT_EQ(s.app->lastLogoPress(), recorded);
    EXPECT_EQ(s.app->menuAnchorX(), 1410);

    // A press outside any menu bar keeps the recorded screen and x.
    s.press(PressKind::Primary, {700, 500});
    EXPECT_FALSE(s.panelShown());
    EXPECT_EQ(s.app->menuScreen(), kLeftScreen.frame);
    EXPECT_EQ(s.app->menuAnchorX(), 1410);
}

TEST(MenuPanel, PlacedOnTheScreenWhoseMenuBarWasClicked)
{
    Shell s;
    s.launch();
    // The status item sits on the laptop; the press came from the second screen's menu bar.
    s.press(PressKind::Primary, {2500, 8});
    EXPECT_EQ(s.app->menuScreen(), kRightScreen.frame);
    EXPECT_EQ(s.app->panel()->geometry(), QRect(2358, 27, 284, int(s.app->desiredHeight())));
}

TEST(MenuPanel, AutoHiddenMenuBarHangsUnderTheVisibleTop)
{
    Shell s;
    // A bar that hides itself leaves the whole screen free.
    s.desktop.screens = {{kLeftScreen.frame, kLeftScreen.frame}, {kRightScreen.frame, kRightScreen.frame}};
    s.launch();
    s.status().rect = Rect{1400, -200, 24, 24};
    s.press(PressKind::Primary, {700, 0});
    // The button at -200 isn't anchored, so the press's x 700 gives 700 - 142 = 558 and y is 0 +
    // 3.
    EXPECT_EQ(s.app->panel()->geometry(), QRect(558, 3, 284, int(s.app->desiredHeight())));
}

// A row hides the panel only if it passes every earlier rule. The panel must show and not be
// pinned, the point must be outside the panel and on no menu bar, more than about 5 ms must have
// passed since the logo press, and the point must be more than one point from the button.
TEST(OutsidePress, TheSixRulesInOrder)
{
    // The button sits outside every menu bar here, so that each rule shows on its own.
    const Rect button{700, 400, 24, 24};
    const struct {
        const char* what;
        bool panelOpen;
        bool pinned;
        Point point;
        double sinceLogoPress;
        bool hides;
    } cases[] = {
        {"panel not visible", false, false, {100, 700}, 9, false},
        {"Keep Menu Open", true, true, {100, 700}, 9, false},
        {"inside the panel", true, false, {1300, 100}, 9, false},
        {"the status press itself", true, false, {100, 700}, 0.004, false},
        {"just after the status press", true, false, {100, 700}, 0.006, true},
        {"on the status button", true, false, {712, 412}, 9, false},
        {"a point beside the button", true, false, {699, 425}, 9, false},
        {"two points beside the button", true, false, {698, 425}, 9, true},
        {"another screen's menu bar", true, false, {2500, 10}, 9, false},
        {"another application's window", true, false, {100, 700}, 9, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Shell s;
        s.launch();
        s.ovra().options().setPinMenu(c.pinned);
        // The panel first opens from the laptop's bar; the button is then moved to 700, 400 and
        // the panel placed again there.
        s.press(PressKind::Primary, {1410, 10}, platform::shellClock());
        s.status().rect = button;
        s.app->placeMenu();
        ASSERT_TRUE(s.panelShown());
        if (!c.panelOpen)
            s.app->hideMenu();
        // The time is given relative to the recorded logo press, so 0.004 and 0.006 fall on either
        // side of the cut-off.
        s.app->outsidePress(c.point, s.app->lastLogoPress() + c.sinceLogoPress);
        EXPECT_EQ(s.panelShown(), c.panelOpen && !c.hides);
    }
}

// Clicks seen by the desktop's monitor act on a later turn. Clicks in the application's own
// windows act at once, except in the panel itself. Keep Menu Open stops both.
TEST(OutsidePress, ThroughBothMonitors)
{
    Shell s;
    s.launch();
    s.app->openSettings();
    AuxWindow* settings = s.window("settings");

    // A click in another application arrives on a later turn.
    s.app->openMenu();
    // Dated 5 s ahead so the click counts as later than the logo press.
    s.desktop.clicks.click({100, 700}, platform::shellClock() + 5);
    EXPECT_TRUE(s.panelShown());
    s.scheduler.runUntilIdle();
    EXPECT_FALSE(s.panelShown());

    // A click in one of the application's windows counts at once.
    s.app->openMenu();
    QTest::mouseClick(settings->windowHandle(), Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_FALSE(s.panelShown());

    // Clicks in the panel itself are not outside presses.
    s.app->openMenu();
    QTest::mouseClick(s.app->panel()->windowHandle(), Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_TRUE(s.panelShown());

    // With Keep Menu Open, clicks elsewhere and in the settings window leave it open.
    s.ovra().options().setPinMenu(true);
    QTest::mouseClick(settings->windowHandle(), Qt::RightButton, {}, QPoint(10, 10));
    s.desktop.clicks.click({100, 700}, platform::shellClock() + 5);
    s.scheduler.runUntilIdle();
    EXPECT_TRUE(s.panelShown());
}

// The shell hands the streams their windows and the pointer: a picture-in-picture window opens
// on the screen under the pointer, and the state's stop closes it.
TEST(Streams, PictureInPictureOpensOnTheScreenUnderThePointer)
{
    Shell s;
    s.launch();
    // The pointer is put on B before the stream starts, since the window opens on the screen under
    // the pointer.
    s.desktop.pointerLocation.at = {2000, 500}; // on B
    s.ovra().startStream(s.listed(1), std::nullopt);
    s.scheduler.runUntilIdle();
    QWidget* stream = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowTitle().endsWith(QString::fromUtf8(" — Picture in picture")))
            stream = w;
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->windowTitle(), QString::fromUtf8("Built-in Panel — Picture in picture"));
    // 1512 × 982 fitted in 480 × 320 is 480 × 312; B's visible frame starts 24 below its top.
    EXPECT_EQ(stream->frameGeometry().topLeft(), QPoint(1512 + 1920 - 480 - 20, 24 + 20));
    EXPECT_EQ(stream->size(), QSize(480, 312));
    EXPECT_TRUE(s.ovra().isStreaming());
    QPointer<QWidget> alive(stream);
    // Terminating stops the stream, and the stream's window is deleted through a deferred delete.
    s.app->terminate();
    EXPECT_FALSE(s.ovra().isStreaming());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(alive.isNull());
}

TEST(Reopen, OpensOrBringsForwardTheSettings)
{
    Shell s;
    s.launch();
    // reopen opens the settings the first time and brings the same window forward the second; it
    // returns true both times.
    EXPECT_TRUE(s.app->reopen());
    AuxWindow* settings = s.window("settings");
    ASSERT_NE(settings, nullptr);
    EXPECT_TRUE(s.app->reopen());
    EXPECT_EQ(s.window("settings"), settings);
}

// The second claim is made on another thread because it blocks until the first instance answers,
// and that answer only happens while the main thread runs events. The waits are bounded at 5 s.
TEST(SingleInstance, ASecondLaunchAsksTheFirstToReopen)
{
    test::TempDir dir;
    const QString address = QString::fromStdString((dir / "instance").string());
    SingleInstance first(address);
    ASSERT_TRUE(first.claim());
    QSignalSpy reopened(&first, &SingleInstance::reopenRequested);
    // The second launch waits for the first one's answer, which the first gives from its loop.
    std::atomic<int> secondClaimed{-1};
    std::thread second([&] {
        SingleInstance launch(address);
        secondClaimed = launch.claim() ? 1 : 0;
    });
    EXPECT_TRUE(reopened.wait(5000));
    // Pumps events until the other thread has stored its result, so the first instance can answer;
    // join is then immediate.
    while (secondClaimed < 0)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    second.join();
    EXPECT_EQ(secondClaimed, 0);

    // "--show-menu" asks for the menu panel instead of the settings.
    QSignalSpy menu(&first, &SingleInstance::menuRequested);
    secondClaimed = -1;
    std::thread third([&] {
        SingleInstance launch(address);
        secondClaimed = launch.claim(SingleInstance::Request::showMenu) ? 1 : 0;
    });
    EXPECT_TRUE(menu.wait(5000));
    while (secondClaimed < 0)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    third.join();
    EXPECT_EQ(secondClaimed, 0);
    // The reopen count is still 1 from the earlier launch, so the menu request didn't also emit
    // reopenRequested.
    EXPECT_EQ(reopened.count(), 1) << "the menu request is not a reopen";

    // An address left behind by an application that ended abruptly is taken over.
    test::TempDir other;
    const QString stale = QString::fromStdString((other / "instance").string());
    // A plain empty file at the address, with nothing listening; claim must take the address over.
    test::writeFile(other / "instance", "");
    SingleInstance fourth(stale);
    EXPECT_TRUE(fourth.claim());
}

// A server that listens but never answers as this application doesn't count as a running instance,
// so claim succeeds instead of the launch ending.
TEST(SingleInstance, AListenerThatDoesNotAnswerAsVantileIsNotTakenForOne)
{
    test::TempDir dir;
    const QString address = QString::fromStdString((dir / "instance").string());
    QLocalServer squatter;
    ASSERT_TRUE(squatter.listen(address));
    SingleInstance launch(address);
    EXPECT_TRUE(launch.claim()) << "the launch runs instead of ending silently";
}

} // namespace
} // namespace vantile

namespace vantile {
namespace {

// The panel hosts a QuickPanel with two sections. The desired height is its list height rounded up
// plus the footer, and the content's close button hides the panel.
TEST(MenuPanel, HostsThePanelContentWhichReportsItsHeightAndCloses)
{
    Shell s;
    s.launch();
    // Lets the content lay out and report its height before desiredHeight is compared.
    QApplication::processEvents();
    auto* content = s.app->panel()->findChild<QuickPanel*>();
    ASSERT_NE(content, nullptr);
    EXPECT_EQ(content->sections().size(), 2u);
    EXPECT_EQ(s.app->desiredHeight(), std::ceil(content->listHeight()) + QuickPanel::kFooterHeight);
    s.app->openMenu();
    QApplication::processEvents();
    ASSERT_TRUE(s.panelShown());
    EXPECT_EQ(s.app->panel()->height(), int(s.app->desiredHeight()));
    content->closeButton()->click();
    EXPECT_FALSE(s.panelShown());
}

} // namespace
} // namespace vantile

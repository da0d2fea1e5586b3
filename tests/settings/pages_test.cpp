/*
 * Tests the settings pages outside the brightness group. Covered are the overview's rows,
 * miniature arrangement and buttons; the display options page's mode rows, favourite button,
 * mirror menu, navigation buttons and streaming buttons; the check boxes of the application, menu
 * and keyboard pages; the login item procedure; and the about page. Most tests build a
 * SettingsScene, set the state's settings target to reach the display options page, open the view
 * and call settle before checking widgets, because the view updates through queued events.
 * Navigation and messages are checked through the lists that the scene's callbacks fill.
 */
#include "settings_scene.h"

#include "settings/arrangement_view.h"
#include "settings/display_options_page.h"
#include "settings/login_item.h"
#include "settings/about_page.h"
#include "settings/application_page.h"
#include "settings/keyboard_page.h"
#include "settings/menu_page.h"
#include "settings/overview_page.h"
#include "settings/pref_group.h"
#include "ui/symbol_view.h"

#include "stream/stream_scene.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTest>

namespace vantile::settings {
namespace {

using platform::LoginItemStatus;
using test::SettingsScene;
namespace sim = platform::sim;

// These are the keys of displays 1 and 2 in threeDisplaysForSettings. Tests on the default world
// compare against them too, so they rely on the default world's displays 1 and 2 having the same
// keys.
const QString kPagesPanelKey = QStringLiteral("4C1F0B52-6E3A-4D8B-9A41-2F7C9E1D0A01");
const QString kPagesStudioKey = QStringLiteral("9E8A7D21-3B4C-4F10-8C6E-5A2B1D3E4F02");

// ---- overview ----

TEST(Overview, RowsTilesAndButtons)
{
    SettingsScene s;
    SettingsView& v = s.open();
    OverviewPage* o = v.overview();
    ASSERT_EQ(o->rowCount(), 2);
    OverviewDisplayRow* panel = o->rowFor(1);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->nameLabel()->text(), "Built-in Panel");
    EXPECT_EQ(panel->symbol()->symbol(), "laptopcomputer");
    EXPECT_EQ(panel->modeLabel()->text(), s.listed(1).current->modeLabel());
    EXPECT_EQ(o->rowFor(2)->symbol()->symbol(), "display");
    // The two "Configure" buttons say to a screen reader what they configure.
    EXPECT_EQ(panel->configureButton()->accessibleName(), "Configure Built-in Panel");
    EXPECT_EQ(o->rowFor(2)->configureButton()->accessibleName(), "Configure Studio 27 4K");

    // The miniature draws both displays at their live bounds, the main one capped.
    const Arrangement& a = o->arrangement()->arrangement();
    ASSERT_EQ(a.tiles.size(), 2u);
    EXPECT_TRUE(a.tiles[0].capWidth.has_value());
    EXPECT_FALSE(a.tiles[1].capWidth.has_value());
    EXPECT_EQ(o->arrangement()->height(), 121);
    ArrangementTileButton* tile = o->arrangement()->tileFor(2);
    ASSERT_NE(tile, nullptr);
    EXPECT_EQ(tile->accessibleName(), "Studio 27 4K");
    // Clicking a tile sets the settings target to that display's key right away. The options page
    // only exists after settle.
    QTest::mouseClick(tile, Qt::LeftButton, {}, tile->rect().center());
    EXPECT_EQ(s.ovra().settingsTarget(), kPagesStudioKey);
    s.settle();
    EXPECT_NE(v.displayOptions(), nullptr);

    // Clearing the target between steps lets each click's effect on settingsTarget be checked on
    // its own.
    s.ovra().setSettingsTarget(std::nullopt);
    s.settle();
    o->rowFor(1)->configureButton()->click();
    EXPECT_EQ(s.ovra().settingsTarget(), kPagesPanelKey);

    s.ovra().setSettingsTarget(std::nullopt);
    s.settle();
    o->openMenuButton()->click();
    EXPECT_EQ(s.navigation, std::vector<std::string>{"menu"});
    // Redetect lists the displays again at once.
    s.world.edit([](sim::WorldModel& world) { world.displays.pop_back(); });
    // Removing the last display from the world changes nothing until Redetect reloads. The state's
    // list shrinks at the click, while the rows and tiles follow only after settle.
    o->redetectButton()->click();
    EXPECT_EQ(s.ovra().displays().size(), 1u);
    s.settle();
    EXPECT_EQ(o->rowCount(), 1);
    EXPECT_EQ(o->arrangement()->tileFor(2), nullptr);
}

TEST(Overview, DisplayWithoutModeShowsItsNameAlone)
{
    sim::WorldModel m = test::threeDisplaysForSettings();
    // Index 1 is display 2 ("Studio"), so only its row loses the mode label; the panel's row keeps
    // it.
    m.displays[1].currentMode = std::nullopt;
    SettingsScene s(m);
    SettingsView& v = s.open();
    OverviewDisplayRow* row = v.overview()->rowFor(2);
    ASSERT_NE(row, nullptr);
    EXPECT_FALSE(row->modeLabel()->isVisible());
    EXPECT_TRUE(v.overview()->rowFor(1)->modeLabel()->isVisible());
}

// ---- display options ----

TEST(DisplayOptions, PercentRoundsHalvesAwayFromZero)
{
    // Rounding is half away from zero on the percent. 0.125 is 12.5, which gives 13. 0.505 gives
    // 51. 0.995 is 99.5, which gives 100. NaN gives 0%.
    const struct {
        double value;
        const char* text;
    } cases[] = {{0.125, "13%"}, {0.505, "51%"}, {0.995, "100%"}, {0.004, "0%"}, {0, "0%"}, {1, "100%"}, {0.5, "50%"},
                 {std::nan(""), "0%"}};
    for (const auto& c : cases)
        EXPECT_EQ(percentText(c.value), c.text) << c.value;
}

TEST(DisplayOptions, ModeRowsAndShowDetailsWithoutRebuild)
{
    SettingsScene s;
    s.ovra().setSettingsTarget(kPagesStudioKey);
    SettingsView& v = s.open();
    DisplayOptionsPage* page = v.displayOptions();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->modeGroup()->title(), "Display Mode");
    EXPECT_EQ(page->resolutionValue()->text(), "1920 × 1080");
    EXPECT_EQ(page->rateValue()->text(), s.listed(2).current->rateLabel());
    // The backing row stays hidden until details are on. Its widget is kept so the test can check
    // that the same widget survives the switch.
    EXPECT_FALSE(page->backingRow()->isVisible());
    QWidget* backing = page->backingRow();

    // The switch turns details on, and the page only shows the existing row instead of rebuilding.
    QTest::mouseClick(v.detailsSwitch(), Qt::LeftButton);
    s.settle();
    EXPECT_EQ(v.displayOptions(), page) << "the page is updated, not rebuilt";
    EXPECT_EQ(page->backingRow(), backing);
    EXPECT_TRUE(backing->isVisible());
    EXPECT_EQ(page->backingValue()->text(), "3840 × 2160");
    // Turning details off through the options alone also hides the row, so the page follows the
    // option itself, not only the switch.
    s.ovra().options().setDetailed(false);
    s.settle();
    EXPECT_FALSE(backing->isVisible());
}

TEST(DisplayOptions, FavoriteButtonTogglesTheCurrentMode)
{
    SettingsScene s;
    s.ovra().setSettingsTarget(kPagesStudioKey);
    SettingsView& v = s.open();
    DisplayOptionsPage* page = v.displayOptions();
    ASSERT_NE(page, nullptr);
    QPushButton* star = page->favoriteButton();
    EXPECT_EQ(star->text(), "Add Favorite");
    // Adding stores one favourite made of the screen key and the current mode. The button text
    // flips, and the page is kept.
    star->click();
    s.settle();
    ASSERT_EQ(s.ovra().favorites().size(), 1u);
    EXPECT_EQ(s.ovra().favorites()[0].screen, kPagesStudioKey);
    EXPECT_EQ(s.ovra().favorites()[0].mode, *s.listed(2).current);
    EXPECT_EQ(star->text(), "Remove Favorite");
    EXPECT_EQ(v.displayOptions(), page);
    // A second click on the same button removes the favourite again.
    star->click();
    s.settle();
    EXPECT_TRUE(s.ovra().favorites().empty());
    EXPECT_EQ(star->text(), "Add Favorite");
}

TEST(DisplayOptions, NoCurrentModeLeavesTheModeBoxEmpty)
{
    sim::WorldModel m = test::threeDisplaysForSettings();
    // Studio has no current mode. The resolution, rate, choose and favourite controls hide, while
    // the group itself stays visible.
    m.displays[1].currentMode = std::nullopt;
    SettingsScene s(m);
    s.ovra().setSettingsTarget(kPagesStudioKey);
    SettingsView& v = s.open();
    DisplayOptionsPage* page = v.displayOptions();
    ASSERT_NE(page, nullptr);
    EXPECT_FALSE(page->resolutionRow()->isVisible());
    EXPECT_FALSE(page->rateRow()->isVisible());
    EXPECT_FALSE(page->chooseModeButton()->isVisible());
    EXPECT_FALSE(page->favoriteButton()->isVisible()) << "no favourite button without a current mode";
    EXPECT_TRUE(page->modeGroup()->isVisible());
}

TEST(DisplayOptions, MirrorMenuItems)
{
    // Panel (1), Studio (2), and Copy (3) which mirrors the panel.
    sim::WorldModel m = test::threeDisplaysForSettings();
    m.displays[2].mirrorSource = 1;
    struct Case {
        const char* name;
        sim::WorldModel world;
        QString target;
        QStringList items;
    };
    sim::WorldModel single = test::threeDisplaysForSettings();
    // A world holding only the panel, for the case where there is nothing to mirror.
    single.displays.resize(1);
    // The expected items start with "Extend Desktop", followed by display names. The target itself
    // is left out, and so is a display that already mirrors the target.
    const Case cases[] = {
        {"the panel: itself and the mirror are not offered", m, kPagesPanelKey, {"Extend Desktop", "Studio"}},
        {"the mirror: the others", m, QStringLiteral("0D6C2B8E-1F3A-4E5D-8B7C-6A9F0E1D2C03"), {"Extend Desktop", "Panel", "Studio"}},
        {"the only display", single, kPagesPanelKey, {"Extend Desktop"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new scene for each case, because the world is fixed when the scene is built.
        SettingsScene s(c.world);
        s.ovra().setSettingsTarget(c.target);
        SettingsView& v = s.open();
        DisplayOptionsPage* page = v.displayOptions();
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->mirrorButton()->text(), "Mirror Display");
        EXPECT_LE(page->mirrorButton()->maximumWidth(), 230);
        // The menu is filled on demand, so the test fills it before reading its actions.
        page->fillMirrorMenu();
        QStringList items;
        for (QAction* a : page->mirrorMenu()->actions())
            items << a->text();
        EXPECT_EQ(items, c.items);
    }
}

TEST(DisplayOptions, MirrorItemStartsThePreviewedChange)
{
    SettingsScene s(test::threeDisplaysForSettings());
    int presented = 0;
    // A counter stands in for presentPreview, so the test only sees that the preview was asked
    // for.
    s.ovra().presentPreview = [&] { ++presented; };
    s.ovra().setSettingsTarget(kPagesStudioKey);
    SettingsView& v = s.open();
    DisplayOptionsPage* page = v.displayOptions();
    ASSERT_NE(page, nullptr);
    page->fillMirrorMenu();
    const QList<QAction*> items = page->mirrorMenu()->actions();
    ASSERT_EQ(items.size(), 3);
    items[1]->trigger(); // "Panel"
    // Choosing a mirror starts a previewed change with a countdown of 15 and presents the preview
    // once.
    EXPECT_EQ(s.ovra().countdown(), 15);
    EXPECT_EQ(presented, 1);
    // Ends the preview so none is left running when the scene is destroyed.
    s.ovra().finishPreview(false);
}

TEST(DisplayOptions, ButtonsCallTheirNavigation)
{
    SettingsScene s;
    s.ovra().setSettingsTarget(kPagesStudioKey);
    SettingsView& v = s.open();
    DisplayOptionsPage* page = v.displayOptions();
    ASSERT_NE(page, nullptr);
    const std::string key = kPagesStudioKey.toStdString();

    page->chooseModeButton()->click();
    page->informationButton()->click();
    // The custom group's buttons are clicked in the order findChildren returns them. The expected
    // list has "new" before "override".
    for (QPushButton* b : page->customGroup()->findChildren<QPushButton*>())
        b->click();
    EXPECT_EQ(s.navigation, (std::vector<std::string>{"modes " + key, "info " + key, "new", "override " + key}));
    // One of the custom buttons also leaves a virtual template whose key is this display's.
    ASSERT_TRUE(s.ovra().virtualTemplate().has_value());
    EXPECT_EQ(s.ovra().virtualTemplate()->key, kPagesStudioKey);

    // "Open App Menu" expands the display in the menu panel, also when it already is.
    s.navigation.clear();
    // Two clicks navigate twice, but the display appears only once in the expanded set.
    page->openMenuButton()->click();
    page->openMenuButton()->click();
    EXPECT_EQ(s.ovra().expanded(), DisplayKeys{kPagesStudioKey});
    EXPECT_EQ(s.navigation, (std::vector<std::string>{"menu", "menu"}));
}

TEST(DisplayOptions, UnsetCallbacksDoNothing)
{
    SettingsScene s;
    // With these callbacks cleared, the clicks still have their own effects, such as expanding the
    // display, but record no navigation.
    s.ovra().showModes = nullptr;
    s.ovra().showMenu = nullptr;
    s.ovra().showNewScreen = nullptr;
    s.ovra().setSettingsTarget(kPagesPanelKey);
    SettingsView& v = s.open();
    DisplayOptionsPage* page = v.displayOptions();
    ASSERT_NE(page, nullptr);
    page->chooseModeButton()->click();
    page->openMenuButton()->click();
    EXPECT_EQ(s.ovra().expanded(), DisplayKeys{kPagesPanelKey});
    EXPECT_TRUE(s.navigation.empty());
}

TEST(DisplayOptions, PictureInPictureAndStopStreaming)
{
    SettingsScene s;
    test::FakeSurfaces surfaces;
    // Stream windows come from fake surfaces. The start here and the stop at the end bracket the
    // streaming part of the test.
    s.ovra().setStreamWindows(&surfaces, nullptr);
    s.ovra().start();
    s.ovra().setSettingsTarget(kPagesStudioKey);
    SettingsView& v = s.open();
    DisplayOptionsPage* page = v.displayOptions();
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->pictureInPictureButton()->isVisible());
    EXPECT_FALSE(page->stopStreamingButton()->isVisible());

    // Starting picture in picture goes through the scheduler, so the scheduler runs and the view
    // settles before the source set is checked.
    page->pictureInPictureButton()->click();
    s.scheduler.runUntilIdle();
    s.settle();
    EXPECT_EQ(s.ovra().streamingSources(), std::set<DisplayID>{2});
    EXPECT_TRUE(page->stopStreamingButton()->isVisible());
    // Another display's stream does not show the button here.
    s.ovra().setSettingsTarget(kPagesPanelKey);
    s.settle();
    ASSERT_NE(v.displayOptions(), nullptr);
    EXPECT_FALSE(v.displayOptions()->stopStreamingButton()->isVisible());
    // After switching back to Studio, the page is fetched again, because a change of target may
    // have replaced it.
    s.ovra().setSettingsTarget(kPagesStudioKey);
    s.settle();
    page = v.displayOptions();
    // Stopping leaves the state with no stream and hides the button again.
    page->stopStreamingButton()->click();
    s.settle();
    EXPECT_FALSE(s.ovra().isStreaming());
    EXPECT_FALSE(page->stopStreamingButton()->isVisible());
    s.ovra().stop();
}

TEST(DisplayOptions, PictureInPictureOfADisplayNoLongerListedDoesNothing)
{
    SettingsScene s;
    test::FakeSurfaces surfaces;
    s.ovra().setStreamWindows(&surfaces, nullptr);
    s.ovra().start();
    s.ovra().setSettingsTarget(kPagesStudioKey);
    SettingsView& v = s.open();
    DisplayOptionsPage* page = v.displayOptions();
    ASSERT_NE(page, nullptr);
    // The display goes, and the page has not been told yet.
    s.world.edit([](sim::WorldModel& world) { world.displays.pop_back(); });
    // After reload, the state lists one display fewer, while the page still holds Studio. The
    // click is then expected to start no stream and show no message.
    s.ovra().reload();
    page->pictureInPictureButton()->click();
    s.scheduler.runUntilIdle();
    EXPECT_FALSE(s.ovra().isStreaming());
    EXPECT_TRUE(s.messages.empty());
    s.ovra().stop();
}

// ---- Application, Menu, Keyboard, About ----

TEST(OptionPages, BoxesWriteTheirOptionsAndShowChangesWithoutWriting)
{
    SettingsScene s;
    SettingsView& v = s.open();
    OvraOptions& options = s.ovra().options();

    v.setPage(PreferencePage::menu);
    s.settle();
    // Boxes 0–3 of the menu page, each with its title and the defaults key it writes.
    const struct {
        int index;
        const char* title;
        const char* key;
    } menu[] = {{0, "Brightness slider", "showBrightness"},
                {1, "Resolution slider", "showResolution"},
                {2, "Show DDC controls on external displays", "showHardware"},
                {3, "Keep menu open when clicking outside it", "pinMenu"}};
    for (const auto& m : menu) {
        QCheckBox* box = v.menuPage()->box(m.index);
        EXPECT_EQ(box->text(), m.title);
        const bool before = box->isChecked();
        // Each click writes the inverted state to its key immediately, with no settle needed.
        box->click();
        EXPECT_EQ(s.defaults.boolForKey(m.key), !before) << m.key;
    }
    v.menuPage()->openMenuButton()->click();
    EXPECT_EQ(s.navigation, std::vector<std::string>{"menu"});

    int writes = 0;
    // Counts defaults writes from here on. setPinMenu is the one expected write, and showing it in
    // the box must add none.
    QObject::connect(&s.defaults, &UserDefaults::valueChanged, [&](const QString&) { ++writes; });
    options.setPinMenu(false);
    s.settle();
    EXPECT_FALSE(v.menuPage()->box(3)->isChecked());
    EXPECT_EQ(writes, 1) << "showing the new value writes nothing more";

    v.setPage(PreferencePage::keyboard);
    s.settle();
    EXPECT_EQ(v.keyboardPage()->shortcutsBox()->text(), "Enable global shortcuts");
    // This box writes both the option and the "enableShortcuts" key.
    v.keyboardPage()->shortcutsBox()->click();
    EXPECT_TRUE(options.shortcuts());
    EXPECT_TRUE(s.defaults.boolForKey("enableShortcuts"));
    // The rows read the same either way.
    QStringList on;
    for (QLabel* l : v.keyboardPage()->findChildren<QLabel*>())
        on << l->text();
    // A second click turns shortcuts off again, so the labels can be compared with the first read.
    v.keyboardPage()->shortcutsBox()->click();
    QStringList off;
    for (QLabel* l : v.keyboardPage()->findChildren<QLabel*>())
        off << l->text();
    EXPECT_EQ(on, off);
    EXPECT_TRUE(on.contains(QStringLiteral("Ctrl+Alt+Super+D")));
    EXPECT_TRUE(on.contains(QStringLiteral("Ctrl+Alt+Super+Up")));
    EXPECT_TRUE(on.contains(QStringLiteral("Ctrl+Alt+Super+Down")));

    v.setPage(PreferencePage::application);
    s.settle();
    // The dock box starts checked. Unchecking it clears both the option and its key.
    EXPECT_TRUE(v.applicationPage()->dockBox()->isChecked());
    v.applicationPage()->dockBox()->click();
    EXPECT_FALSE(options.dockForSettings());
    EXPECT_FALSE(s.defaults.boolForKey("dockForSettings"));
}

TEST(LoginItem, Procedure)
{
    // start is the status before the click. after is the status that register or unregister leads
    // to. error is the failure text for the call the click makes. login and approval are the
    // expected box state and whether approval was asked for.
    struct Case {
        const char* name;
        LoginItemStatus start;
        bool turnOn;
        LoginItemStatus after;
        std::optional<std::string> error;
        bool login;
        bool approval;
    };
    // A register that ends Enabled turns login on. RequiresApproval leaves login off and asks for
    // approval once. A register error leaves login off even though the fake would then report
    // Enabled. A failed unregister keeps login on.
    const Case cases[] = {
        {"register approved at once", LoginItemStatus::NotRegistered, true, LoginItemStatus::Enabled, std::nullopt, true, false},
        {"register needs approval", LoginItemStatus::NotRegistered, true, LoginItemStatus::RequiresApproval, std::nullopt, false, true},
        {"register fails", LoginItemStatus::NotRegistered, true, LoginItemStatus::Enabled, "No room for the login item.", false, false},
        {"unregister", LoginItemStatus::Enabled, false, LoginItemStatus::NotRegistered, std::nullopt, false, false},
        {"unregister fails", LoginItemStatus::Enabled, false, LoginItemStatus::NotRegistered, "The login item is locked.", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SettingsScene s;
        platform::fake::FakeLoginItems& items = s.shell.login;
        items.current = c.start;
        // One after-status serves both calls. The error goes only to the call the click triggers.
        items.afterRegister = c.after;
        items.afterUnregister = c.after;
        if (c.turnOn)
            items.registerError = c.error;
        else
            items.unregisterError = c.error;
        SettingsView& v = s.open();
        EXPECT_EQ(v.login(), c.start == LoginItemStatus::Enabled) << "read when the view is built";
        v.setPage(PreferencePage::application);
        s.settle();
        QCheckBox* box = v.applicationPage()->loginBox();
        EXPECT_EQ(box->isChecked(), v.login());
        // Calls made while the view was built are cleared, so front() is the call the click made.
        items.calls.clear();
        box->click();
        s.settle();
        EXPECT_EQ(v.login(), c.login);
        EXPECT_EQ(box->isChecked(), c.login);
        EXPECT_EQ(items.calls.front(), c.turnOn ? "register" : "unregister");
        EXPECT_EQ(std::count(items.calls.begin(), items.calls.end(), "approval"), c.approval ? 1 : 0);
        // A failure shows its text both as the state's notice and once through showMessage.
        if (c.error) {
            EXPECT_EQ(s.ovra().notice(), QString::fromStdString(*c.error));
            EXPECT_EQ(s.messages, std::vector<QString>{QString::fromStdString(*c.error)});
        } else {
            EXPECT_EQ(s.ovra().notice(), std::nullopt);
            EXPECT_TRUE(s.messages.empty());
        }
    }
}

TEST(LoginItem, FailureWithoutMessageCallbackStillSetsTheNotice)
{
    SettingsScene s;
    // Without showMessage, applyLoginItem still reports failure by returning false and setting the
    // notice.
    s.ovra().showMessage = nullptr;
    s.shell.login.registerError = "Refused.";
    EXPECT_FALSE(applyLoginItem(true, s.shell.login, s.ovra()));
    EXPECT_EQ(s.ovra().notice(), "Refused.");
}

TEST(About, VersionLineMakerAndLink)
{
    const QString saved = QCoreApplication::applicationVersion();
    // The application version is emptied here and restored at the end, so the label is checked
    // with no version set.
    QCoreApplication::setApplicationVersion(QString());
    SettingsScene s;
    SettingsView& v = s.open();
    v.setPage(PreferencePage::about);
    s.settle();
    EXPECT_EQ(v.shownGroup()->title(), "About Vantile");
    EXPECT_EQ(v.aboutPage()->versionLabel()->text(), QStringLiteral("Version 1.0 · Free display utility for Linux"));
    EXPECT_EQ(v.aboutPage()->logo(), nullptr) << "no logo resource, no logo";
    QStringList texts;
    for (QLabel* l : v.aboutPage()->findChildren<QLabel*>())
        texts << l->text();
    EXPECT_TRUE(texts.contains("Made by Quintavo"));
    // Emitting linkActivated with the maker page opens it through the shell, which records the
    // URL.
    emit v.aboutPage()->makerLink()->linkActivated(QString::fromLatin1(AboutPage::kMakerPage));
    EXPECT_EQ(s.shell.openedURLs, std::vector<std::string>{AboutPage::kMakerPage});
    QCoreApplication::setApplicationVersion(saved);
}

} // namespace
} // namespace vantile::settings

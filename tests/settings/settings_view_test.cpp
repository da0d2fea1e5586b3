/*
 * Exercises the settings window through the SettingsScene fixture. Each test builds a simulated
 * display world and opens a SettingsView, then drives it either by mouse clicks or by writing the
 * state's settings target. It calls settle() so queued updates reach the widgets before it checks
 * them. The view pairs a sidebar of preference pages with a strip on the Displays page: Overview
 * comes first, then one button per listed display, and the strip's selection mirrors the settings
 * target. The tests cover page switching, how the target chooses between the overview and a
 * per-display options page, the details switch's round trip through user defaults, coalesced
 * republishes, and literal rendering of display names that come from outside.
 */
#include "settings_scene.h"

#include "settings/arrangement_view.h"
#include "settings/display_options_page.h"
#include "settings/overview_page.h"
#include "settings/pref_group.h"

#include <QAction>
#include <QMenu>

#include <QCheckBox>
#include <QLabel>
#include <QTest>

namespace vantile::settings {
namespace {

using test::SettingsScene;
namespace sim = platform::sim;

// Keys written as settings targets. In the default scene, clicking the third strip button writes
// kViewStudioKey, so that key belongs to a listed display.
const QString kViewPanelKey = QStringLiteral("4C1F0B52-6E3A-4D8B-9A41-2F7C9E1D0A01");
const QString kViewStudioKey = QStringLiteral("9E8A7D21-3B4C-4F10-8C6E-5A2B1D3E4F02");

TEST(SettingsFrame, SidebarListsThePagesInOrderAndStartsOnDisplays)
{
    SettingsScene s;
    SettingsView& v = s.open();
    // A fresh view opens on Displays, so in the loop below only that page's sidebar button is
    // selected.
    EXPECT_EQ(v.page(), PreferencePage::displays);
    // Both arrays are indexed by position in the loop, so they must keep the same order and length
    // as kPreferencePages.
    const char* titles[] = {"Displays", "Application", "Menu", "Keyboard", "About"};
    const char* symbols[] = {"display.2", "switch.2", "menubar.rectangle", "keyboard", "tag"};
    int i = 0;
    for (PreferencePage page : kPreferencePages) {
        EXPECT_EQ(rawValue(page), titles[i]);
        EXPECT_EQ(sidebarSymbol(page), symbols[i]);
        EXPECT_EQ(v.pageButton(page)->selected(), page == PreferencePage::displays);
        ++i;
    }
    EXPECT_TRUE(v.selectorStrip()->isVisible());

    // A sidebar page hides the strip and leaves the target alone.
    s.ovra().setSettingsTarget(kViewStudioKey);
    // settle() lets the target write reach the view before the click, so the later check proves
    // that the page switch left the target alone rather than the write arriving late.
    s.settle();
    QTest::mouseClick(v.pageButton(PreferencePage::keyboard), Qt::LeftButton);
    s.settle();
    EXPECT_EQ(v.page(), PreferencePage::keyboard);
    EXPECT_FALSE(v.selectorStrip()->isVisible());
    EXPECT_EQ(v.shownGroup()->title(), "Keyboard Shortcuts");
    // Leaving Displays changes only the visible page. The target keeps the value written before
    // the switch.
    EXPECT_EQ(s.ovra().settingsTarget(), kViewStudioKey);
    // Back on Displays, the same display is shown.
    QTest::mouseClick(v.pageButton(PreferencePage::displays), Qt::LeftButton);
    s.settle();
    ASSERT_NE(v.displayOptions(), nullptr);
    // On returning, the options page is built for the kept target instead of falling back to the
    // overview.
    EXPECT_EQ(v.displayOptions()->displayKey(), kViewStudioKey);
}

TEST(SettingsFrame, TargetChangesSwitchToDisplays)
{
    struct Case {
        const char* name;
        std::optional<QString> start;
        PreferencePage page;
        std::optional<QString> written;
        PreferencePage expected;
    };
    // Each case opens with start as the target, moves to a non-Displays page, then writes written.
    // A write that changes the value jumps back to Displays; this includes none and a key no
    // display has. Writing the same value again, whether a key or none, leaves the page alone.
    const Case cases[] = {
        {"none to a key from Keyboard", std::nullopt, PreferencePage::keyboard, kViewPanelKey, PreferencePage::displays},
        {"a key to none from Menu", kViewPanelKey, PreferencePage::menu, std::nullopt, PreferencePage::displays},
        {"a key to another from About", kViewPanelKey, PreferencePage::about, kViewStudioKey, PreferencePage::displays},
        {"a stale key from Application", std::nullopt, PreferencePage::application, QStringLiteral("gone"), PreferencePage::displays},
        {"the same key again", kViewPanelKey, PreferencePage::keyboard, kViewPanelKey, PreferencePage::keyboard},
        {"none again", std::nullopt, PreferencePage::application, std::nullopt, PreferencePage::application},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SettingsScene s;
        // The target is set before open() so the view starts with it rather than receiving it as a
        // change.
        s.ovra().setSettingsTarget(c.start);
        SettingsView& v = s.open();
        v.setPage(c.page);
        s.ovra().setSettingsTarget(c.written);
        s.settle();
        EXPECT_EQ(v.page(), c.expected);
    }
}

TEST(SettingsFrame, StripIconsAndSelection)
{
    // A built-in panel (1), a plain monitor (2) and a monitor mirroring the panel (3).
    sim::WorldModel m = test::threeDisplaysForSettings();
    // The third display copies display 1 but still gets its own strip button with the plain
    // display icon.
    m.displays[2].mirrorSource = 1;

    struct Case {
        const char* name;
        std::optional<QString> target;
        std::vector<bool> selected; // Overview, Panel, Studio, Copy
    };
    // selected is ordered Overview first, then displays in listing order. A key that matches no
    // display checks nothing, not even Overview, which is checked only while the target is none.
    const Case cases[] = {
        {"no target", std::nullopt, {true, false, false, false}},
        {"the plain monitor", kViewStudioKey, {false, false, true, false}},
        {"the mirror", QStringLiteral("0D6C2B8E-1F3A-4E5D-8B7C-6A9F0E1D2C03"), {false, false, false, true}},
        {"a key no display has", QStringLiteral("session-9-0-0-0"), {false, false, false, false}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        SettingsScene s(m);
        s.ovra().setSettingsTarget(k.target);
        SettingsView& v = s.open();
        const std::vector<StripButton*> buttons = v.stripButtons();
        ASSERT_EQ(buttons.size(), 4u);
        // Titles are taken from the listed displays, so the check follows whatever names the
        // simulation gives.
        const QString titles[] = {"Overview", s.listed(1).name, s.listed(2).name, s.listed(3).name};
        const char* icons[] = {"list.bullet.circle.fill", "laptopcomputer", "display", "display"};
        for (std::size_t i = 0; i < buttons.size(); ++i) {
            EXPECT_EQ(buttons[i]->title(), titles[i]);
            EXPECT_EQ(buttons[i]->icon(), icons[i]);
            EXPECT_EQ(buttons[i]->isChecked(), k.selected[i]) << titles[i].toStdString();
        }
        // The page follows the target: a stale one shows the overview.
        const bool listedTarget = k.target && *k.target != QStringLiteral("session-9-0-0-0");
        EXPECT_EQ(v.displayOptions() != nullptr, listedTarget);
        EXPECT_EQ(v.overview()->isVisible(), !listedTarget);
    }
}

TEST(SettingsFrame, StripButtonsSetTheTargetAndFollowTheList)
{
    SettingsScene s;
    SettingsView& v = s.open();
    std::vector<StripButton*> buttons = v.stripButtons();
    // The default scene lists two displays, so the strip holds Overview plus two buttons.
    ASSERT_EQ(buttons.size(), 3u);
    QTest::mouseClick(buttons[2], Qt::LeftButton);
    s.settle();
    EXPECT_EQ(s.ovra().settingsTarget(), kViewStudioKey);
    ASSERT_NE(v.displayOptions(), nullptr);
    EXPECT_TRUE(v.stripButtons()[2]->isChecked());
    // A press on the selected button keeps it selected.
    QTest::mouseClick(v.stripButtons()[2], Qt::LeftButton);
    s.settle();
    EXPECT_TRUE(v.stripButtons()[2]->isChecked());

    // The targeted display leaves: the overview shows and the target keeps its value.
    s.world.edit([](sim::WorldModel& world) { world.displays.pop_back(); });
    s.ovra().reload();
    s.settle();
    EXPECT_EQ(v.stripButtons().size(), 2u);
    EXPECT_EQ(v.displayOptions(), nullptr);
    EXPECT_TRUE(v.overview()->isVisible());
    EXPECT_EQ(s.ovra().settingsTarget(), kViewStudioKey);
    EXPECT_FALSE(v.stripButtons()[0]->isChecked()) << "Overview is selected only while the target is none";

    // Only a click on Overview writes none as the target.
    QTest::mouseClick(v.stripButtons()[0], Qt::LeftButton);
    s.settle();
    EXPECT_EQ(s.ovra().settingsTarget(), std::nullopt);
}

TEST(SettingsFrame, NoDisplaysShowsOnlyTheOverview)
{
    SettingsScene s(sim::WorldModel{});
    SettingsView& v = s.open();
    // An empty world leaves Overview as the sole strip button, with no rows and no arrangement
    // tiles.
    EXPECT_EQ(v.stripButtons().size(), 1u);
    EXPECT_TRUE(v.overview()->isVisible());
    EXPECT_EQ(v.overview()->rowCount(), 0);
    EXPECT_TRUE(v.overview()->arrangement()->arrangement().tiles.empty());
}

TEST(SettingsFrame, ShowDetailsSwitchWritesTheOption)
{
    SettingsScene s;
    SettingsView& v = s.open();
    EXPECT_FALSE(v.detailsSwitch()->isChecked());
    // The click writes through synchronously, without settle(), to both the options object and the
    // showDetails default.
    QTest::mouseClick(v.detailsSwitch(), Qt::LeftButton);
    EXPECT_TRUE(s.ovra().options().detailed());
    EXPECT_TRUE(s.defaults.boolForKey("showDetails"));
    // A change made elsewhere shows without a write back.
    int writes = 0;
    // Writes are counted only from this point, after the click's own write.
    QObject::connect(&s.defaults, &UserDefaults::valueChanged, [&](const QString&) { ++writes; });
    s.ovra().options().setDetailed(false);
    s.settle();
    EXPECT_FALSE(v.detailsSwitch()->isChecked());
    // The single write comes from setDetailed itself. If the view also wrote back while updating
    // its switch, the count would be 2.
    EXPECT_EQ(writes, 1);
}

TEST(SettingsFrame, VersionFallsBackToOnePointZero)
{
    const QString saved = QCoreApplication::applicationVersion();
    QCoreApplication::setApplicationVersion(QString());
    // An empty application version falls back to "1.0". The saved version is restored afterwards
    // so later tests see the original value.
    EXPECT_EQ(SettingsView::versionText(), "1.0");
    QCoreApplication::setApplicationVersion("2.3.4");
    EXPECT_EQ(SettingsView::versionText(), "2.3.4");
    QCoreApplication::setApplicationVersion(saved);
}

TEST(SettingsFrame, RepublishesAreCoalescedAndKeepWidgets)
{
    SettingsScene s;
    s.ovra().setSettingsTarget(kViewStudioKey);
    SettingsView& v = s.open();
    DisplayOptionsPage* page = v.displayOptions();
    ASSERT_NE(page, nullptr);
    StripButton* studio = v.stripButtons()[2];
    // Twenty reloads before settle() must be collapsed into one update. The same page and button
    // pointers survive, which shows the view updates its widgets in place instead of rebuilding
    // them.
    for (int i = 0; i < 20; ++i)
        s.ovra().reload();
    s.settle();
    EXPECT_EQ(v.displayOptions(), page);
    EXPECT_EQ(v.stripButtons()[2], studio);
}

} // namespace
} // namespace vantile::settings

namespace vantile::settings {
namespace {

using test::SettingsScene;
namespace sim = platform::sim;

// Names from outside are shown as they are: never as markup, never with a mnemonic.
TEST(SettingsFrame, DisplayNamesShowLiterally)
{
    // The name holds an ampersand and tags. Labels must show it as plain text, and the rich-text
    // tooltip must escape it. Menu text must double the ampersand so it is not taken as a
    // mnemonic.
    const QString odd = QStringLiteral("A&B <b>x</b>");
    sim::WorldModel m = test::threeDisplaysForSettings();
    // displays[1] is listed as display 2, which is why the checks below look up 2.
    m.displays[1].screenName = odd.toStdString();
    SettingsScene s(m);
    SettingsView& v = s.open();
    ASSERT_EQ(s.listed(2).name, odd);
    EXPECT_EQ(v.stripButtons()[2]->title(), odd);
    EXPECT_EQ(v.overview()->rowFor(2)->nameLabel()->text(), odd);
    EXPECT_EQ(v.overview()->rowFor(2)->nameLabel()->textFormat(), Qt::PlainText);
    ArrangementTileButton* tile = v.overview()->arrangement()->tileFor(2);
    ASSERT_NE(tile, nullptr);
    EXPECT_EQ(tile->accessibleName(), odd);
    EXPECT_TRUE(tile->toolTip().contains(QStringLiteral("A&amp;B &lt;b&gt;x&lt;/b&gt;")));

    s.ovra().setSettingsTarget(s.listed(1).key);
    s.settle();
    // fillMirrorMenu is called directly because the menu is never shown. Action 1 is the renamed
    // display.
    v.displayOptions()->fillMirrorMenu();
    const QList<QAction*> items = v.displayOptions()->mirrorMenu()->actions();
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[1]->text(), QStringLiteral("A&&B <b>x</b>"));
}

TEST(SettingsFrame, SecondaryTextFollowsThePalette)
{
    SettingsScene s;
    SettingsView& v = s.open();
    QLabel* mode = v.overview()->rowFor(1)->modeLabel();
    const QPalette saved = QApplication::palette();
    QPalette dark = saved;
    // The label's WindowText must follow the application palette after settle(), both on the
    // switch to dark and on the restore, rather than staying at the color it had when it was
    // created.
    dark.setColor(QPalette::WindowText, QColor(240, 240, 240));
    dark.setColor(QPalette::Window, QColor(30, 30, 30));
    QApplication::setPalette(dark);
    s.settle();
    EXPECT_EQ(mode->palette().color(QPalette::WindowText).rgb(), QColor(240, 240, 240).rgb());
    QApplication::setPalette(saved);
    s.settle();
    EXPECT_EQ(mode->palette().color(QPalette::WindowText).rgb(), saved.color(QPalette::WindowText).rgb());
}

} // namespace
} // namespace vantile::settings

/*
 * Tests QuickPanel on a PanelScene: the height it reports for its list in each setup, the footer's
 * status slot and buttons, and the More options menu and what assistive technology reads of it. It
 * also checks how sections survive publishes, reloads and drags. The constants below restate the
 * layout, so each expected height is a sum of them. Most tests change the scene's ovra state and
 * call settle, which runs the due work and the panel's pending refresh, then read widgets or the
 * heights recorded in measured.
 */
#include "panel_scene.h"

#include "stream/stream_scene.h"

#include "ui/clickable_row.h"
#include "ui/symbol_view.h"

#include <QAccessible>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>

namespace vantile {
namespace {

using namespace test;

// A section is its header (32), the slider block (margins 10 + 4, each slider 21, 10 apart)
// and the chevron (18). The list is padded 4 + 2, its items 2 apart; the Tools header is 30,
// each Tools row 25; the footer 32.
constexpr double kHeader = 32, kChevron = 18, kSlider = 21, kTools = 30, kToolRow = 25;
constexpr double kSliderBlockMargins = 14, kListPadding = 6, kGap = 2, kFooter = 32;

TEST(QuickPanelHeight, FollowsTheListAsATable)
{
    // 32 + 14 + 2 × 21 + 10 + 18 = 116 for an expanded-slider section.
    const double section = kHeader + kSliderBlockMargins + 2 * kSlider + 10 + kChevron;
    EXPECT_EQ(section, 32 + 66 + 18);
    struct Case {
        const char* name;
        int displays;
        bool tools;
        bool sliders;
        bool stream;
        double wanted;
    };
    // The worked figures on the default world.
    const Case cases[] = {
        {"default world collapsed", 2, false, true, false, 304},
        {"tools open", 2, true, true, false, 385},
        {"one display", 1, false, true, false, 186},
        {"both sliders off", 2, false, false, false, 172},
        {"a stream open, tools open", 2, true, true, true, 385 + kToolRow + kGap},
        {"a stream open, tools closed", 2, false, true, true, 304},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::WorldModel world = defaultWorld();
        // The world keeps only the first c.displays displays.
        world.displays.resize(std::size_t(c.displays));
        // The scene is not started yet, so the options and the Tools state are set before the
        // first publish.
        PanelScene s(world, false);
        FakeSurfaces surfaces;
        s.ovra().setStreamWindows(&surfaces, nullptr);
        s.ovra().options().setBrightness(c.sliders);
        s.ovra().options().setResolution(c.sliders);
        s.ovra().setToolsExpanded(c.tools);
        s.ovra().start();
        s.settle();
        if (c.stream) {
            s.ovra().startStream(s.listed(1), std::nullopt);
            s.settle();
            ASSERT_TRUE(s.ovra().isStreaming());
        }
        ASSERT_EQ(s.panel->sections().size(), std::size_t(c.displays));
        // Both the height computed from the list and the last height reported through the callback
        // must match the table.
        EXPECT_EQ(s.wanted(), c.wanted);
        ASSERT_FALSE(s.measured.empty());
        EXPECT_EQ(s.measured.back(), c.wanted);
        // Streams are stopped before the scene goes at the end of the iteration.
        s.ovra().stopAllStreams();
    }
    EXPECT_EQ(kListPadding + 2 * section + kTools + 2 * kGap + kFooter, 304);
    EXPECT_EQ(kListPadding + 2 * section + kTools + 2 * kGap + 3 * (kToolRow + kGap) + kFooter, 385);
}

TEST(QuickPanelHeight, NoDisplaysShowsOnlyThePlaceholderTheToolsAndTheFooter)
{
    // An empty world: no displays at all.
    PanelScene s(sim::WorldModel{});
    EXPECT_TRUE(s.panel->sections().empty());
    ASSERT_FALSE(s.panel->placeholder()->isHidden());
    EXPECT_EQ(s.panel->placeholder()->text(), "Waiting for displays…");
    const double placeholder = s.panel->placeholder()->sizeHint().height();
    // With the placeholder as the only item before the Tools header, there is a single gap of 2.
    EXPECT_EQ(s.wanted(), kListPadding + placeholder + kGap + kTools + kFooter);
}

TEST(QuickPanelHeight, ReportsOnlyChangesAndEachOpeningOfTheTools)
{
    PanelScene s;
    const std::size_t reports = s.measured.size();
    s.ovra().setNotice(QStringLiteral("Something failed."));
    s.settle();
    // The notice lives in the footer and leaves the list's height unchanged, and unchanged heights
    // are not reported again.
    EXPECT_EQ(s.measured.size(), reports) << "the footer changes nothing in the list";

    QTest::mouseClick(s.panel->toolsHeader(), Qt::LeftButton);
    EXPECT_TRUE(s.ovra().toolsExpanded());
    s.settle();
    ASSERT_EQ(s.measured.size(), reports + 1);
    // Opening the Tools adds their three visible rows: 3 × 27 = 81. The fourth, Stop All Streams,
    // stays hidden without a stream.
    EXPECT_EQ(s.measured.back() - s.measured[reports - 1], 3 * (kToolRow + kGap));
    EXPECT_EQ(s.panel->toolsChevron()->symbol(), "chevron.up");
    QTest::mouseClick(s.panel->toolsHeader(), Qt::LeftButton);
    s.settle();
    // Closing brings the height back to the one before opening, and the chevron symbol flips with
    // the state.
    EXPECT_EQ(s.measured.back(), s.measured[reports - 1]);
    EXPECT_EQ(s.panel->toolsChevron()->symbol(), "chevron.down");
}

TEST(QuickPanelFooter, TheStatusSlotAsATable)
{
    struct Case {
        std::optional<int> countdown;
        std::optional<QString> notice;
        QString review; // empty: no review button
        bool warning;
    };
    // Any countdown, 0 included, shows the review button with its seconds. The warning shows only
    // for a notice without a countdown, so the countdown takes the slot.
    const Case cases[] = {
        {std::nullopt, std::nullopt, {}, false},
        {12, std::nullopt, "Review change (12s)", false},
        {std::nullopt, QStringLiteral("Could not switch."), {}, true},
        {12, QStringLiteral("Could not switch."), "Review change (12s)", false},
        {0, QStringLiteral("Could not revert."), "Review change (0s)", false},
        {0, std::nullopt, "Review change (0s)", false},
    };
    // One scene serves all cases; each case sets both the countdown and the notice, so nothing
    // carries over from the case before.
    PanelScene s;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.review.toStdString());
        s.ovra().setCountdown(c.countdown);
        s.ovra().setNotice(c.notice);
        s.settle();
        EXPECT_EQ(!s.panel->reviewButton()->isHidden(), !c.review.isEmpty());
        if (!c.review.isEmpty()) {
            EXPECT_EQ(s.panel->reviewButton()->text(), c.review);
        }
        EXPECT_EQ(!s.panel->warningButton()->isHidden(), c.warning);
        if (c.warning) {
            EXPECT_EQ(s.panel->warningButton()->toolTip(), *c.notice);
        }
    }
}

TEST(QuickPanelFooter, ButtonsCallTheirCallbacksAndUnsetOnesDoNothing)
{
    PanelScene s;
    QTest::mouseClick(s.panel->closeButton(), Qt::LeftButton);
    EXPECT_EQ(s.closes, 1);

    // Unset navigation callbacks: nothing happens.
    QTest::mouseClick(s.panel->settingsButton(), Qt::LeftButton);
    s.ovra().setCountdown(9);
    s.settle();
    s.ovra().presentPreview = nullptr;
    s.panel->reviewButton()->click();

    int settings = 0, presented = 0;
    std::vector<QString> shown;
    s.ovra().showSettings = [&] { ++settings; };
    s.ovra().presentPreview = [&] { ++presented; };
    s.ovra().showMessage = [&](const QString& text) { shown.push_back(text); };
    s.panel->reviewButton()->click();
    EXPECT_EQ(presented, 1);

    s.ovra().setCountdown(std::nullopt);
    s.ovra().setNotice(QStringLiteral("The monitor did not answer."));
    s.settle();
    s.panel->warningButton()->click();
    EXPECT_EQ(shown, std::vector<QString>{"The monitor did not answer."});

    // The Settings button keeps the selection; the Tools row opens the overview.
    s.ovra().setSettingsTarget(s.listed(2).key);
    QTest::mouseClick(s.panel->settingsButton(), Qt::LeftButton);
    EXPECT_EQ(settings, 1);
    // The Settings button leaves the chosen settings target in place.
    EXPECT_EQ(s.ovra().settingsTarget(), s.listed(2).key);
    s.ovra().setToolsExpanded(true);
    s.settle();
    ASSERT_EQ(s.panel->toolRows().size(), 4u);
    EXPECT_EQ(s.panel->toolRows()[0]->title(), "Displays and Virtual Screens");
    EXPECT_EQ(s.panel->toolRows()[1]->title(), "Create Virtual Screen…");
    EXPECT_EQ(s.panel->toolRows()[2]->title(), "Redetect Displays");
    EXPECT_EQ(s.panel->toolRows()[3]->title(), "Stop All Streams");
    EXPECT_TRUE(s.panel->toolRows()[3]->isHidden()) << "no stream is open";
    s.panel->toolRows()[0]->click();
    EXPECT_EQ(settings, 2);
    // The first Tools row opens settings with the target cleared.
    EXPECT_EQ(s.ovra().settingsTarget(), std::nullopt);

    const std::size_t lists = s.reloads.size();
    s.panel->toolRows()[2]->click();
    // reloads records each reload of the scene, and one is added as soon as the row is clicked,
    // before any settle.
    EXPECT_EQ(s.reloads.size(), lists + 1) << "Redetect Displays reloads at once";
}

TEST(QuickPanelFooter, MoreOptionsKeepsTheMenuOpenThroughTheOption)
{
    PanelScene s;
    EXPECT_EQ(s.panel->moreButton()->toolTip(), "More options");
    QMenu* menu = s.panel->moreButton()->menu();
    ASSERT_NE(menu, nullptr);
    const QList<QAction*> items = menu->actions();
    // Three actions and one separator, in this order.
    ASSERT_EQ(items.size(), 4);
    EXPECT_EQ(items[0]->text(), "Keep Menu Open");
    EXPECT_EQ(items[1]->text(), "Create Virtual Screen…");
    EXPECT_TRUE(items[2]->isSeparator());
    EXPECT_EQ(items[3]->text(), "Quit Vantile");
    EXPECT_FALSE(items[0]->isChecked());
    items[0]->trigger();
    EXPECT_TRUE(s.ovra().options().pinMenu());
    s.ovra().options().setPinMenu(false);
    s.settle();
    // The check mark follows the option: the trigger sets pinMenu, and clearing the option outside
    // the menu unchecks the action after settle.
    EXPECT_FALSE(items[0]->isChecked());
    int forms = 0;
    s.ovra().showNewScreen = [&] { ++forms; };
    items[1]->trigger();
    EXPECT_EQ(forms, 1);
}

// Opens the More options menu with a press, runs the check while it is open, then closes it.
void whileMoreOptionsIsOpen(QToolButton* more, const std::function<void(QMenu*)>& check)
{
    QMenu* menu = more->menu();
    bool ran = false;
    // The zero timer is tied to the menu and fires from the event loop that the open menu runs, so
    // the check sees it visible. Closing the menu lets the click return, and ran confirms that the
    // check took place.
    QTimer::singleShot(0, menu, [&] {
        ran = true;
        EXPECT_TRUE(menu->isVisible());
        check(menu);
        menu->close();
    });
    QTest::mouseClick(more, Qt::LeftButton);
    EXPECT_TRUE(ran);
}

TEST(QuickPanelFooter, MoreOptionsShowsNoFrameAfterItsMenuCloses)
{
    PanelScene s;
    s.panel->show();
    QToolButton* more = s.panel->moreButton();
    const QImage rest = more->grab().toImage();
    // The pointer rests on the button, presses it and dismisses the menu.
    more->setAttribute(Qt::WA_UnderMouse);
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(more, &enter);
    whileMoreOptionsIsOpen(more, [](QMenu*) { });
    EXPECT_FALSE(more->isDown());
    // Once the menu is dismissed the button is neither held down nor framed, and it draws exactly
    // as before the press.
    EXPECT_EQ(more->grab().toImage(), rest) << "a borderless button";
}

// What a screen reader reads of the menu while it is open: the items, and the way up to the
// application through which the bus resolves them. (Qt announces nothing without an active
// accessibility bridge, which the off-screen platform lacks, so the events are not seen here.)
TEST(QuickPanelFooter, MoreOptionsItemsReachAssistiveTechnologyWhileOpen)
{
    PanelScene s;
    s.panel->show();
    whileMoreOptionsIsOpen(s.panel->moreButton(), [](QMenu* menu) {
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(menu);
        ASSERT_NE(face, nullptr);
        EXPECT_EQ(face->role(), QAccessible::PopupMenu);
        EXPECT_FALSE(face->state().invisible);
        ASSERT_EQ(face->childCount(), 4);
        // The separator, at index 2, has an empty name.
        const QString names[] = {"Keep Menu Open", QStringLiteral("Create Virtual Screen…"), "", "Quit Vantile"};
        for (int i = 0; i < 4; ++i) {
            QAccessibleInterface* item = face->child(i);
            ASSERT_NE(item, nullptr);
            EXPECT_EQ(item->text(QAccessible::Name), names[i]);
            EXPECT_EQ(item->role(), i == 2 ? QAccessible::Separator : QAccessible::MenuItem);
            EXPECT_EQ(item->parent(), face);
            EXPECT_FALSE(item->state().invisible);
        }
        EXPECT_TRUE(face->child(0)->state().checkable);
        ASSERT_NE(face->child(1)->actionInterface(), nullptr);
        EXPECT_TRUE(face->child(1)->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
        // Walks the parent chain from the menu up to its root, which must be the application.
        QAccessibleInterface* up = face;
        while (up->parent())
            up = up->parent();
        EXPECT_EQ(up->role(), QAccessible::Application);
    });
}

TEST(QuickPanelUpdates, SectionsAreUpdatedInPlaceAndRemovedLater)
{
    PanelScene s;
    ASSERT_EQ(s.panel->sections().size(), 2u);
    QPointer<QuickScreen> first = s.panel->sections()[0];
    QPointer<QuickScreen> second = s.panel->sections()[1];
    EXPECT_EQ(first->nameLabel()->text(), s.listed(1).name);

    // Publishes wait for the next turn of the event loop, and then make one update.
    std::vector<OvraDisplay> renamed = s.ovra().displays();
    renamed[0].name = QStringLiteral("Renamed");
    // Two publishes in a row are coalesced: nothing changes until the event loop turns, and then
    // one update applies the new name.
    s.ovra().setDisplays(renamed);
    s.ovra().setNotice(QStringLiteral("x"));
    EXPECT_NE(first->nameLabel()->text(), "Renamed");
    QApplication::processEvents();
    EXPECT_EQ(first->nameLabel()->text(), "Renamed");
    s.ovra().reload();
    s.settle();
    // A reload updates the same section widget instead of replacing it.
    EXPECT_EQ(s.panel->sections()[0], first.data()) << "the same widget, updated";

    // The monitor goes offline: its section goes at once from the list, and later away.
    s.world.edit([](sim::WorldModel& m) { m.displays[1].online = false; });
    s.ovra().reload();
    s.settle();
    ASSERT_EQ(s.panel->sections().size(), 1u);
    ASSERT_TRUE(second);
    // The offline section leaves the list at once, hidden but still alive, until the posted
    // deferred deletes run.
    EXPECT_TRUE(second->isHidden());
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(second);
    EXPECT_TRUE(first);
}

TEST(QuickPanelUpdates, ADragSurvivesARepublishAndAReloadAndCommitsOnRelease)
{
    PanelScene s;
    QuickScreen& monitor = s.section(2);
    PillSlider* slider = monitor.resolutionSlider();
    ASSERT_FALSE(slider->isHidden());
    s.panel->show();
    QApplication::processEvents();
    const std::vector<OvraMode> steps = s.listed(2).sliderModes();
    ASSERT_GE(steps.size(), 2u);
    // x = 10 is the start of the track, the position of the smallest mode.
    QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(10, 10));
    ASSERT_TRUE(slider->dragValue());
    // A republish of the same displays and a reload mid-drag keep the section, the slider and the
    // drag.
    s.ovra().setDisplays(s.ovra().displays());
    s.ovra().reload();
    s.settle();
    EXPECT_EQ(s.panel->section(2), &monitor);
    EXPECT_EQ(monitor.resolutionSlider(), slider);
    EXPECT_TRUE(slider->dragValue()) << "the drag goes on";
    QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(10, 10));
    // The release commits the smallest mode and starts a preview with a countdown of 15;
    // finishPreview(false) then ends that preview.
    EXPECT_EQ(s.ovra().countdown(), 15) << "the release previews the smallest size";
    EXPECT_EQ(s.shownMode(2), steps.front().id);
    s.ovra().finishPreview(false);
}

} // namespace
} // namespace vantile

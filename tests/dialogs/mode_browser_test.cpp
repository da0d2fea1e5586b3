/*
 * Tests ModeBrowser, the dialog that lists one display's modes. It first checks its static rules
 * (filtered, previewEnabled, isCurrent) on plain mode vectors, then the live widget inside a
 * DialogScene over a simulated world. BrowserScene opens the browser on display 2 of manyModes,
 * settles it and counts close callbacks. Tests then drive selection, the query field, the filter
 * segments, stars and republishes, and check rows, labels, button state and what a screen reader
 * sees. The scene's scheduler, settle, change and republish steer the simulated platform, so the
 * browser receives its updates the way it would at run time.
 */
#include "dialogs/mode_browser.h"

#include "dialog_scene.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

namespace vantile {
namespace {

using test::DialogScene;
namespace sim = platform::sim;

// A fixed identifier handed to test::display for display 2; no test reads it back.
constexpr const char* kUuid = "9E8A7D21-3B4C-4F10-8C6E-5A2B1D3E4F02";

// Arguments go in field order: id, width and height, backing pixel width and height, refresh rate.
// The trailing optional field is left empty.
OvraMode m(std::int64_t id, int width, int height, int pixelWidth, int pixelHeight, double hz)
{
    return OvraMode{id, width, height, pixelWidth, pixelHeight, hz, std::nullopt};
}

// Reduces modes to their ids in order, so the comparisons below check the order as well as which
// modes were kept.
std::vector<std::int64_t> ids(const std::vector<OvraMode>& modes)
{
    std::vector<std::int64_t> out;
    for (const OvraMode& mode : modes)
        out.push_back(mode.id);
    return out;
}

TEST(ModeBrowser, QueryAndSegment)
{
    // Labels: 1920 × 1080 · HiDPI · 60 Hz, 1920 × 1080 · 1× · 60 Hz, 2560 × 1440 · 1× · 59.94 Hz.
    const std::vector<OvraMode> modes = {m(1, 1920, 1080, 3840, 2160, 60), m(2, 1920, 1080, 1920, 1080, 60),
                                         m(3, 2560, 1440, 2560, 1440, 59.94)};
    // Per the table, blank or whitespace-only queries keep every mode. Lowercase x, × and spaced
    // forms all match the size, while an uppercase X matches nothing. A segment and a query narrow
    // together, e.g. HiDPI plus "2560" leaves nothing.
    const struct {
        const char* query;
        int filter;
        std::vector<std::int64_t> kept;
    } cases[] = {
        {"", ModeBrowser::AllModes, {1, 2, 3}},
        {"   ", ModeBrowser::AllModes, {1, 2, 3}},
        {"1920x1080", ModeBrowser::AllModes, {1, 2}},
        {"1920 × 1080", ModeBrowser::AllModes, {1, 2}},
        {"1920 x 1080", ModeBrowser::AllModes, {1, 2}},
        {"1920X1080", ModeBrowser::AllModes, {}},
        {"60hz", ModeBrowser::AllModes, {1, 2}},
        {"59.94", ModeBrowser::AllModes, {3}},
        {"hidpi", ModeBrowser::AllModes, {1}},
        {"1×", ModeBrowser::AllModes, {2, 3}},
        {"", ModeBrowser::HiDPI, {1}},
        {"2560", ModeBrowser::HiDPI, {}},
        {"", ModeBrowser::Favorites, {1, 3}},
        {"hidpi", ModeBrowser::Favorites, {1}},
    };
    // Modes 1 and 3 are favourites.
    const auto favourite = [](const OvraMode& mode) { return mode.id != 2; };
    // Each row is traced by its query text, so a failure names the case (the blank ones show as
    // empty).
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        EXPECT_EQ(ids(ModeBrowser::filtered(modes, QString::fromUtf8(c.query), c.filter, favourite)), c.kept);
    }
}

// The rule the cases pin down: a selection must exist, must be among the modes passed in, and must
// not be the current mode. With no current mode, any listed selection qualifies.
TEST(ModeBrowser, PreviewModeRule)
{
    OvraDisplay d;
    d.modes = {m(1, 1920, 1080, 1920, 1080, 60), m(2, 1280, 720, 1280, 720, 60)};
    d.current = d.modes[0];
    const std::vector<OvraMode> all = d.modes;
    const std::vector<OvraMode> narrowed = {d.modes[0]};
    EXPECT_FALSE(ModeBrowser::previewEnabled(d, all, std::nullopt)) << "nothing selected";
    EXPECT_FALSE(ModeBrowser::previewEnabled(d, all, 1)) << "the current mode";
    EXPECT_TRUE(ModeBrowser::previewEnabled(d, all, 2));
    EXPECT_FALSE(ModeBrowser::previewEnabled(d, narrowed, 2)) << "the selected row is filtered out";
    // Id 9 is in neither list, so there is nothing to preview.
    EXPECT_FALSE(ModeBrowser::previewEnabled(d, all, 9)) << "not a mode of the list";
    d.current.reset();
    EXPECT_TRUE(ModeBrowser::previewEnabled(d, all, 1)) << "no current mode: any listed selection";
}

// The ids differ from the current one and still match, so isCurrent compares sizes and rate rather
// than ids. 60 vs 59.999 differs by 0.001 and counts as current; 59.94 differs by 0.06 and does
// not. A different backing size fails even with the same id.
TEST(ModeBrowser, CurrentMarkToleratesRatesCloserThanFiveThousandths)
{
    OvraDisplay d;
    d.current = m(1, 1920, 1080, 1920, 1080, 60.0);
    EXPECT_TRUE(ModeBrowser::isCurrent(d, m(7, 1920, 1080, 1920, 1080, 59.999)));
    EXPECT_FALSE(ModeBrowser::isCurrent(d, m(8, 1920, 1080, 1920, 1080, 59.94)));
    EXPECT_FALSE(ModeBrowser::isCurrent(d, m(1, 1920, 1080, 3840, 2160, 60))) << "another backing size";
    d.current.reset();
    EXPECT_FALSE(ModeBrowser::isCurrent(d, m(1, 1920, 1080, 1920, 1080, 60)));
}

// One display (2) with many modes of which 41 (1920 × 1080 at 60 Hz) is current; the listing
// orders 44 (the same size at 2×) before it and 43 (59.94 Hz) after it.
sim::WorldModel manyModes()
{
    sim::WorldModel m;
    sim::SimDisplay d = test::display(2, kUuid);
    d.screenName = "Studio";
    for (int i = 0; i < 40; ++i)
        d.modes.push_back(test::mode(i + 1, 4000 - 50 * i, 2000 - 25 * i, 4000 - 50 * i, 2000 - 25 * i, 60));
    d.modes.push_back(test::mode(41, 1920, 1080, 1920, 1080, 60));
    d.modes.push_back(test::mode(43, 1920, 1080, 1920, 1080, 59.94));
    d.modes.push_back(test::mode(44, 1920, 1080, 3840, 2160, 60));
    // There is no id 42, so the display has 43 modes in all.
    d.currentMode = 41;
    m.displays = {d};
    return m;
}

// Owns the browser under test on top of a DialogScene, and counts how often its close callback
// runs.
struct BrowserScene : DialogScene {
    int closes = 0;
    std::unique_ptr<ModeBrowser> browser;
    explicit BrowserScene(sim::WorldModel model = manyModes()) : DialogScene(std::move(model))
    {
        // listed(2).key names display 2 to the browser, and the lambda counts each close request.
        browser = std::make_unique<ModeBrowser>(ovra(), listed(2).key, [this] { ++closes; });
        browser->resize(500, 480);
        browser->show();
        // Lets deferred layout and state work finish before any test reads the widgets.
        settle();
    }
    ~BrowserScene() { browser.reset(); }
    // Finds the mode's position in the rows as currently shown. The ASSERT returns only from this
    // helper, so a hidden mode leaves the selection unchanged and the test goes on.
    void select(std::int64_t id)
    {
        const std::vector<std::int64_t> rows = browser->rowIds();
        auto at = std::find(rows.begin(), rows.end(), id);
        ASSERT_NE(at, rows.end());
        // Setting the list's current row drives selection the way a click would.
        browser->list()->setCurrentRow(int(at - rows.begin()));
    }
};

TEST(ModeBrowser, OpensAtTheCurrentModeWithItsMarks)
{
    BrowserScene s;
    EXPECT_TRUE(s.browser->showsDisplay());
    EXPECT_EQ(s.browser->nameLabel()->text(), "Studio");
    EXPECT_EQ(s.browser->selected(), 41);
    // 40 generated modes plus 41, 43 and 44.
    EXPECT_EQ(s.browser->rowIds().size(), 43u);
    EXPECT_EQ(s.browser->countLabel()->text(), "43 modes");
    EXPECT_TRUE(s.browser->rowMarkedCurrent(41));
    EXPECT_FALSE(s.browser->rowMarkedCurrent(43));
    EXPECT_FALSE(s.browser->rowMarkedCurrent(44));
    // Opening selects the current mode, and previewing it would change nothing.
    EXPECT_FALSE(s.browser->previewButton()->isEnabled()) << "the current mode is selected";

    s.select(43);
    EXPECT_EQ(s.browser->selected(), 43);
    EXPECT_TRUE(s.browser->previewButton()->isEnabled());
    s.browser->closeButton()->click();
    EXPECT_EQ(s.closes, 1);
}

TEST(ModeBrowser, SegmentsSwitchOnTheirAccessibleActionsAndTheKeyboard)
{
    // Each accessible action gets a fresh scene, so the second pass does not start with HiDPI
    // already chosen.
    for (const QString& action : {QAccessibleActionInterface::pressAction(), QAccessibleActionInterface::toggleAction()}) {
        SCOPED_TRACE(action.toStdString());
        BrowserScene s;
        for (int filter : {ModeBrowser::AllModes, ModeBrowser::HiDPI, ModeBrowser::Favorites}) {
            QAccessibleInterface* face = QAccessible::queryAccessibleInterface(s.browser->segment(filter));
            ASSERT_NE(face, nullptr);
            EXPECT_EQ(face->role(), QAccessible::RadioButton);
            EXPECT_EQ(face->text(QAccessible::Name), s.browser->segment(filter)->text());
            // Only All Modes starts selected.
            EXPECT_EQ(face->state().selected, filter == ModeBrowser::AllModes);
        }
        QAccessibleInterface* hidpi = QAccessible::queryAccessibleInterface(s.browser->segment(ModeBrowser::HiDPI));
        ASSERT_TRUE(hidpi->actionInterface()->actionNames().contains(action));
        hidpi->actionInterface()->doAction(action);
        EXPECT_EQ(s.browser->filter(), ModeBrowser::HiDPI);
        // Of the 1920 × 1080 modes, only 44 has a 3840 × 2160 backing, so it is the one HiDPI row.
        EXPECT_EQ(s.browser->rowIds(), (std::vector<std::int64_t>{44}));
        EXPECT_TRUE(hidpi->state().selected);
        // Acting again on the chosen segment does not toggle it off.
        hidpi->actionInterface()->doAction(action);
        EXPECT_EQ(s.browser->filter(), ModeBrowser::HiDPI) << "the chosen segment stays chosen";
    }

    // The arrows move along the segments and choose, Space chooses the focused one.
    BrowserScene s;
    // Key events go to the focused widget of the active window, so the window must be active
    // before keys are sent.
    s.browser->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(s.browser.get()));
    s.browser->segment(ModeBrowser::AllModes)->setFocus(Qt::TabFocusReason);
    // Right arrow both moves focus to HiDPI and chooses it; Space on Favorites chooses without an
    // arrow.
    QTest::keyClick(s.browser->segment(ModeBrowser::AllModes), Qt::Key_Right);
    EXPECT_EQ(s.browser->filter(), ModeBrowser::HiDPI);
    EXPECT_EQ(QApplication::focusWidget(), s.browser->segment(ModeBrowser::HiDPI));
    s.browser->segment(ModeBrowser::Favorites)->setFocus(Qt::TabFocusReason);
    QTest::keyClick(s.browser->segment(ModeBrowser::Favorites), Qt::Key_Space);
    EXPECT_EQ(s.browser->filter(), ModeBrowser::Favorites);
}

TEST(ModeBrowser, FilterHidesTheSelectionWithoutLosingIt)
{
    BrowserScene s;
    s.select(44);
    s.browser->queryField()->setText("1920 x 1080");
    // The listing puts the 2× mode before 41 and the 59.94 Hz mode after it, as manyModes
    // describes.
    EXPECT_EQ(s.browser->rowIds(), (std::vector<std::int64_t>{44, 41, 43}));
    s.browser->setFilter(ModeBrowser::HiDPI);
    EXPECT_EQ(s.browser->rowIds(), (std::vector<std::int64_t>{44}));
    // 44 is still shown under HiDPI and is not current, so preview stays on.
    EXPECT_TRUE(s.browser->previewButton()->isEnabled());
    s.browser->setFilter(ModeBrowser::AllModes);
    // "3000" matches a generated width (i = 20) but hides 44, so rows remain while the selection
    // is off screen.
    s.browser->queryField()->setText("3000");
    EXPECT_FALSE(s.browser->previewButton()->isEnabled()) << "the selected row is hidden";
    // The selection survives being filtered out.
    EXPECT_EQ(s.browser->selected(), 44);
    s.browser->queryField()->setText("zzz");
    // With zero matches the list is hidden and the empty label explains why.
    EXPECT_TRUE(s.browser->list()->isHidden());
    EXPECT_EQ(s.browser->emptyLabel()->text(), "No matching display modes.");
    EXPECT_EQ(s.browser->countLabel()->text(), "0 modes");
    s.browser->queryField()->clear();
    EXPECT_TRUE(s.browser->previewButton()->isEnabled()) << "shown again, still selected";
}

TEST(ModeBrowser, ARepublishKeepsSelectionScrollAndQuery)
{
    BrowserScene s;
    // Under the "60" query mode 30 sits at row index 29, and the checks show that both the row and
    // the id survive.
    s.browser->queryField()->setText("60");
    s.select(30);
    QScrollBar* bar = s.browser->list()->verticalScrollBar();
    // The list must scroll for the scroll-position check to prove anything.
    ASSERT_GT(bar->maximum(), 0);
    bar->setValue(bar->maximum() / 2);
    const int scrolled = bar->value();
    // The first row's widget is kept so the check can confirm it was reused, not rebuilt.
    QWidget* row = s.browser->list()->itemWidget(s.browser->list()->item(0));

    s.republish();
    s.republish();
    EXPECT_EQ(s.browser->selected(), 30);
    EXPECT_EQ(s.browser->list()->currentRow(), 29);
    EXPECT_EQ(bar->value(), scrolled);
    EXPECT_EQ(s.browser->queryField()->text(), "60");
    EXPECT_EQ(s.browser->list()->itemWidget(s.browser->list()->item(0)), row) << "rows are updated in place";
}

TEST(ModeBrowser, PreviewModeStartsTheKeepOrRevertPreview)
{
    BrowserScene s;
    s.select(44);
    s.browser->previewButton()->click();
    s.scheduler.advance(std::chrono::milliseconds(300)); // the refresh that follows a change
    s.settle();
    // A countdown of kPreviewSeconds shows that the keep-or-revert preview has begun.
    EXPECT_EQ(s.ovra().countdown(), OvraState::kPreviewSeconds);
    EXPECT_EQ(s.presented, 1);
    // The simulated platform now reports 44 as display 2's current mode.
    EXPECT_EQ(s.installed.platform().displays().currentMode(2)->ioModeID, 44);
    // The new mode is current now; the row stays selected and the button turns off.
    EXPECT_EQ(s.browser->selected(), 44);
    EXPECT_TRUE(s.browser->rowMarkedCurrent(44));
    EXPECT_FALSE(s.browser->rowMarkedCurrent(41));
    EXPECT_FALSE(s.browser->previewButton()->isEnabled());
    // Ends the open preview and lets it settle before the scene goes away.
    s.ovra().finishPreview(false);
    s.settle();
}

TEST(ModeBrowser, DisconnectAndReturn)
{
    BrowserScene s;
    s.select(10);
    // Taking display 2 offline switches the browser to its disconnected view.
    s.change([](sim::WorldModel& m) { m.find(2)->online = false; });
    EXPECT_FALSE(s.browser->showsDisplay());
    EXPECT_EQ(s.browser->disconnectedLabel()->text(), "This display disconnected.");
    s.change([](sim::WorldModel& m) { m.find(2)->online = true; });
    EXPECT_TRUE(s.browser->showsDisplay());
    // The earlier selection of 10 is not restored; the browser returns to the current mode, 41.
    EXPECT_EQ(s.browser->selected(), 41) << "it came on screen again at the current mode";
}

TEST(ModeBrowser, StarsUnderFavorites)
{
    BrowserScene s;
    s.browser->setFilter(ModeBrowser::Favorites);
    EXPECT_TRUE(s.browser->list()->isHidden());
    EXPECT_EQ(s.browser->emptyLabel()->text(), "Star a display mode to save it here.");
    s.browser->setFilter(ModeBrowser::AllModes);

    QAbstractButton* star = s.browser->starButton(43);
    ASSERT_NE(star, nullptr);
    // The tooltip reuses the row's label text.
    EXPECT_EQ(star->toolTip(), "Toggle favorite for 1920 × 1080 · 1× · 59.94 Hz");
    EXPECT_EQ(star->property("symbol").toString(), "star");
    star->click();
    s.browser->starButton(44)->click();
    s.settle();
    // The favourite is recorded in the state for display 2 and mode 43, not only in the button's
    // look.
    EXPECT_TRUE(s.ovra().isFavorite(s.listed(2), *std::find_if(s.listed(2).modes.begin(), s.listed(2).modes.end(),
                                                                [](const OvraMode& m) { return m.id == 43; })));
    EXPECT_EQ(s.browser->starButton(43)->property("symbol").toString(), "star.fill");
    EXPECT_EQ(s.browser->starButton(41)->property("symbol").toString(), "star");

    s.browser->setFilter(ModeBrowser::Favorites);
    // 43 was starred before 44, yet they appear as 44, 43, which is listing order, not starring
    // order.
    EXPECT_EQ(s.browser->rowIds(), (std::vector<std::int64_t>{44, 43}));
    EXPECT_EQ(s.browser->countLabel()->text(), "2 modes");
    // Unstarring a row under Favorites takes it out of the list.
    s.browser->starButton(43)->click();
    s.settle();
    EXPECT_EQ(s.browser->rowIds(), (std::vector<std::int64_t>{44}));
    s.browser->starButton(44)->click();
    s.settle();
    // With no favourites left, Favorites shows the star hint again.
    EXPECT_TRUE(s.browser->rowIds().empty());
    EXPECT_EQ(s.browser->emptyLabel()->text(), "Star a display mode to save it here.");
    EXPECT_TRUE(s.ovra().favorites().empty());
}

TEST(ModeBrowser, ADisplayWithoutACurrentMode)
{
    sim::WorldModel model = manyModes();
    model.displays[0].currentMode.reset();
    BrowserScene s(model);
    // Without a current mode nothing is selected and no row is marked. Preview stays off until a
    // row is chosen.
    EXPECT_EQ(s.browser->selected(), std::nullopt);
    EXPECT_FALSE(s.browser->rowMarkedCurrent(41));
    EXPECT_FALSE(s.browser->previewButton()->isEnabled());
    s.select(41);
    EXPECT_TRUE(s.browser->previewButton()->isEnabled());
}

// The filter has a name, and a star takes the keyboard focus and reads as a switch that is on
// while the mode is a favourite; its toggle action stars and unstars.
TEST(ModeBrowser, TheFilterAndTheStarsToAScreenReader)
{
    BrowserScene s;
    EXPECT_EQ(QAccessible::queryAccessibleInterface(s.browser->queryField())->text(QAccessible::Name),
              "Filter by resolution or refresh rate");
    QAbstractButton* star = s.browser->starButton(43);
    ASSERT_NE(star, nullptr);
    // The star must be reachable with Tab, not only with the mouse.
    EXPECT_TRUE(star->focusPolicy() & Qt::TabFocus);
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(star);
    ASSERT_NE(face, nullptr);
    // The star is exposed as a check box, so its checked state reads as on while the mode is a
    // favourite.
    EXPECT_EQ(face->role(), QAccessible::CheckBox);
    EXPECT_EQ(face->text(QAccessible::Name), "Toggle favorite for 1920 × 1080 · 1× · 59.94 Hz");
    EXPECT_FALSE(face->state().checked);
    face->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    s.settle();
    EXPECT_EQ(s.ovra().favorites().size(), 1u);
    // The interface is fetched again for the star button as it is after the change.
    face = QAccessible::queryAccessibleInterface(s.browser->starButton(43));
    EXPECT_TRUE(face->state().checked);
    face->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    s.settle();
    EXPECT_TRUE(s.ovra().favorites().empty());
    EXPECT_FALSE(QAccessible::queryAccessibleInterface(s.browser->starButton(43))->state().checked);
}

} // namespace
} // namespace vantile

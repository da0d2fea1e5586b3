/*
 * Tests the per-display section of the menu panel, from its pure resolution-slider helpers up to
 * whole scenes built from a simulated world. Each scene test edits a copy of `defaultWorld()`,
 * wraps it in a `PanelScene`, publishes extra state through `s.ovra()` (rotations, image values,
 * HDR, samples, extras, favourites), expands a section and reads its widgets. `settle()` and
 * `advance()` let published changes and timed refreshes reach the widgets. A change that starts a
 * preview sets the countdown to 15, and the test ends it with `finishPreview(false)` so the next
 * test starts from the original world.
 */
#include "panel_scene.h"

#include "menu/mini_switch.h"
#include "ui/alert.h"
#include "ui/clickable_row.h"
#include "ui/symbol_view.h"

#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QUuid>

#include <gtest/gtest.h>

#include <cmath>

namespace vantile {
namespace {

using namespace test;

// Builds a mode from its id, logical size, pixel size and rate. Across these tests, a pixel size
// twice the logical size reads as HiDPI and an equal one as 1×.
OvraMode m(std::int64_t id, int w, int h, int pw, int ph, double hz = 60)
{
    OvraMode mode;
    mode.id = id;
    mode.width = w;
    mode.height = h;
    mode.pixelWidth = pw;
    mode.pixelHeight = ph;
    mode.hz = hz;
    return mode;
}

// Each case runs one mode list through the pure slider helpers. The scale is the number of steps
// between the ends: 1 for zero, one or two modes and 2 for three, so the step is 1 / scale. `pick`
// is the index chosen at position `at`, found by scaling and rounding. With three modes and `at`
// 0.25, 0.25 × 2 = 0.5 rounds up to index 1, the medium mode.
TEST(ResolutionSlider, PositionScaleAndTextsOverModeListsAsATable)
{
    const OvraMode small = m(1, 1280, 720, 2560, 1440);
    const OvraMode medium = m(2, 1920, 1080, 3840, 2160);
    const OvraMode large = m(3, 2560, 1440, 5120, 2880);
    struct Case {
        const char* name;
        std::vector<OvraMode> list;
        OvraMode current;
        // When set, the left text becomes this width as a percentage of the picked mode's width
        // instead of "HiDPI" or "1×". With 1512 and a picked width of 1800, 1512 / 1800 = 0.84
        // gives "84%".
        std::optional<int> defaultWidth;
        double value;      // expected knob position
        double step;       // expected step
        double at;         // a position to read the texts at
        QString left, right;
        std::size_t pick;
    };
    // The current mode is found by size and rate, not by id. 59.999 Hz lands on the 60 Hz entry
    // (position 1), but 59.99 Hz does not and falls back to position 0. An empty list shows "–" on
    // the left and still names the current mode on the right.
    const Case cases[] = {
        {"no modes", {}, medium, std::nullopt, 0, 1, 0.7, "–", "1920 × 1080", 0},
        {"one mode", {medium}, medium, std::nullopt, 0, 1, 1, "HiDPI", "1920 × 1080", 0},
        {"two modes", {small, medium}, medium, std::nullopt, 1, 1, 0.4, "HiDPI", "1280 × 720", 0},
        {"three modes", {small, medium, large}, large, std::nullopt, 1, 0.5, 0.75, "HiDPI", "2560 × 1440", 2},
        {"half rounds away from zero", {small, medium, large}, small, std::nullopt, 0, 0.5, 0.25, "HiDPI", "1920 × 1080", 1},
        {"current not listed", {small, large}, medium, std::nullopt, 0, 1, 0, "HiDPI", "1280 × 720", 0},
        {"59.999 Hz matches 60", {small, m(9, 1920, 1080, 3840, 2160, 60)}, m(2, 1920, 1080, 3840, 2160, 59.999),
         std::nullopt, 1, 1, 1, "HiDPI", "1920 × 1080", 1},
        {"59.99 Hz does not", {small, m(9, 1920, 1080, 3840, 2160, 60)}, m(2, 1920, 1080, 3840, 2160, 59.99),
         std::nullopt, 0, 1, 1, "HiDPI", "1920 × 1080", 1},
        {"one times", {m(4, 1920, 1080, 1920, 1080), m(5, 2560, 1440, 2560, 1440)}, m(4, 1920, 1080, 1920, 1080),
         std::nullopt, 0, 1, 0, "1×", "1920 × 1080", 0},
        {"percentage of the default width", {m(6, 1512, 982, 3024, 1964), m(7, 1800, 1169, 3600, 2338)},
         m(6, 1512, 982, 3024, 1964), 1512, 0, 1, 1, "84%", "1800 × 1169", 1},
        {"default size is 100%", {m(6, 1512, 982, 3024, 1964), m(7, 1800, 1169, 3600, 2338)},
         m(6, 1512, 982, 3024, 1964), 1512, 0, 1, 0, "100%", "1512 × 982", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The position is an integer step index, so dividing by the scale gives the knob value the
        // slider shows.
        const int scale = resolutionScale(c.list.size());
        EXPECT_DOUBLE_EQ(double(resolutionPosition(c.list, c.current)) / scale, c.value);
        EXPECT_DOUBLE_EQ(1.0 / scale, c.step);
        EXPECT_EQ(resolutionLeftText(c.list, c.defaultWidth, c.at), c.left);
        EXPECT_EQ(resolutionRightText(c.list, c.current, c.at), c.right);
        EXPECT_EQ(resolutionPick(c.at, c.list.size()), c.pick);
    }
}

TEST(ResolutionSlider, StepsCommitTheNextModeAndOneModeDisablesIt)
{
    sim::WorldModel world = defaultWorld();
    // Leaves the second display with a single mode that is also its current one, so its slider has
    // nothing to choose.
    world.displays[1].modes.resize(1);
    world.displays[1].currentMode = world.displays[1].modes[0].id;
    PanelScene s(world);
    PillSlider* builtIn = s.section(1).resolutionSlider();
    const std::vector<OvraMode> steps = s.listed(1).sliderModes();
    // The built-in display needs at least three slider modes, so that the mode after the current
    // one exists for the step below.
    ASSERT_GE(steps.size(), 3u);
    const int at = resolutionPosition(steps, *s.listed(1).current);
    EXPECT_TRUE(builtIn->isEnabled());
    EXPECT_EQ(builtIn->title(), "Resolution for " + s.listed(1).name);
    EXPECT_EQ(builtIn->symbol(), "macwindow");
    EXPECT_EQ(builtIn->leftText(), "100%") << "the default width is the current width";
    EXPECT_EQ(builtIn->rightText(), "1512 × 982");
    // The step spreads the list over the whole track: n modes give n − 1 gaps.
    EXPECT_DOUBLE_EQ(builtIn->step(), 1.0 / double(steps.size() - 1));

    PillSlider* monitor = s.section(2).resolutionSlider();
    EXPECT_FALSE(monitor->isEnabled()) << "one mode: nothing to choose";
    EXPECT_DOUBLE_EQ(monitor->value(), 0);
    EXPECT_DOUBLE_EQ(monitor->step(), 1);

    // One step right commits the next larger mode at once. The countdown of 15 shows that a
    // preview started.
    builtIn->stepBy(1);
    EXPECT_EQ(s.ovra().countdown(), 15);
    // Lets the timed refresh publish the new mode before it is compared.
    s.advance(std::chrono::milliseconds(220));
    ASSERT_TRUE(s.listed(1).current);
    EXPECT_TRUE(modesMatch(*s.listed(1).current, steps[std::size_t(at) + 1]));
    s.ovra().finishPreview(false);
}

TEST(ResolutionSlider, ADisplayWithoutACurrentModeShowsNoSliderAndOnlyTheBlockMargins)
{
    sim::WorldModel world = defaultWorld();
    // Without a current mode, the second display's slider is hidden.
    world.displays[1].currentMode.reset();
    PanelScene s(world);
    EXPECT_TRUE(s.section(2).resolutionSlider()->isHidden());
    // Turning brightness off leaves the slider block holding only the hidden resolution slider.
    // The block still shows and keeps its 14 of margins, and the section height adds that to fixed
    // parts of 32 and 18.
    s.ovra().options().setBrightness(false);
    s.settle();
    EXPECT_FALSE(s.section(2).sliderBlock()->isHidden());
    EXPECT_EQ(s.section(2).sliderBlock()->sizeHint().height(), 14);
    EXPECT_EQ(s.section(2).sizeHint().height(), 32 + 14 + 18);
}

TEST(QuickScreenHeader, IconMarksAndTexts)
{
    sim::WorldModel world = defaultWorld();
    // Makes the second display mirror the first at the same origin, so it shows the mirror mark
    // and the built-in shows the main mark.
    world.displays[1].mirrorSource = 1;
    world.displays[1].origin = {0, 0};
    PanelScene s(world);
    QuickScreen& builtIn = s.section(1);
    EXPECT_EQ(builtIn.kindIcon()->symbol(), "laptopcomputer");
    EXPECT_FALSE(builtIn.mainMark()->isHidden());
    EXPECT_EQ(builtIn.mainMark()->toolTip(), "Main display");
    EXPECT_TRUE(builtIn.mirrorMark()->isHidden());
    EXPECT_EQ(builtIn.headerButton()->toolTip(), "Show or hide controls for " + s.listed(1).name);
    EXPECT_EQ(builtIn.chevron()->accessibleName(), "More controls for " + s.listed(1).name);
    EXPECT_EQ(builtIn.chevronSymbol()->symbol(), "chevron.compact.down");

    QuickScreen& mirror = s.section(2);
    EXPECT_EQ(mirror.kindIcon()->symbol(), "display");
    EXPECT_TRUE(mirror.mainMark()->isHidden());
    EXPECT_FALSE(mirror.mirrorMark()->isHidden());

    // Expanding flips the chevron symbol and its accessible name from "More" to "Fewer".
    s.expand(1);
    EXPECT_FALSE(builtIn.expandedBlock()->isHidden());
    EXPECT_EQ(builtIn.chevronSymbol()->symbol(), "chevron.compact.up");
    EXPECT_EQ(builtIn.chevron()->accessibleName(), "Fewer controls for " + s.listed(1).name);
}

// The rows of the expanded block that show, by number.
std::vector<int> shownRows(QuickScreen& section)
{
    // Row numbers are the enum values from `DisplayModeRow` to `InformationRow`, so the table
    // below lists rows by these integers. A row that is null or hidden is left out.
    std::vector<int> shown;
    // This loop relies on the row enum being contiguous between the two ends.
    for (int n = QuickScreen::DisplayModeRow; n <= QuickScreen::InformationRow; ++n)
        if (MenuAction* row = section.row(QuickScreen::Row(n)); row && !row->isHidden())
            shown.push_back(n);
    return shown;
}

// Each case edits the world, publishes per-display state for `id`, expands that section and
// compares the shown row numbers, the main-display row's state and icon, and the HiDPI icon. The
// HDR title is checked only where HDR is published.
TEST(ExpandedBlock, VisibilityOverDisplayKindsAsATable)
{
    using Extras = std::optional<std::map<MonitorAdjustment, double>>;
    struct Case {
        const char* name;
        std::function<void(sim::WorldModel&)> world;
        DisplayID id;
        bool rotations;
        bool image;
        std::optional<bool> hdr;
        // Absent means no brightness sample is published for the display.
        std::optional<QString> method; // the monitor's brightness method
        // `std::nullopt` publishes no extras. An empty map and a contrast-only map are distinct
        // cases, and only the contrast case adds row 10.
        Extras extras;
        bool hardware;
        std::vector<int> rows;
        bool mainEnabled;
        QString hidpiIcon, mainIcon, hdrTitle;
    };
    // A world editor that keeps the default world.
    const auto none = [](sim::WorldModel&) { };
    const QString ddc = brightness::kMonitor, dimmed = brightness::kSoftware;
    // Reading across the cases: rows 7 and 8 appear only when rotations and image values are
    // published, and row 13 only when an HDR state is. The main-display row is disabled on the
    // main display and on a display that mirrors another. "sparkle" replaces "sparkles" when there
    // is no current mode or the current mode is 1×.
    const Case cases[] = {
        {"built-in main display", none, 1, false, true, std::nullopt, ddc, std::nullopt, true,
         {1, 2, 3, 4, 5, 6, 8, 11, 12, 14}, false, "sparkles", "m.circle.fill", {}},
        {"DDC/CI monitor that can rotate, HDR off", none, 2, true, true, false, ddc, std::nullopt, true,
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}, true, "sparkles", "m.circle", "Enable HDR Mode"},
        {"HDR on", none, 2, false, false, true, ddc, std::nullopt, true, {1, 2, 3, 4, 5, 6, 9, 10, 11, 12, 13, 14},
         true, "sparkles", "m.circle", "Disable HDR Mode"},
        {"software-dimmed monitor, extras absent", none, 2, false, false, std::nullopt, dimmed, std::nullopt, true,
         {1, 2, 3, 4, 5, 6, 9, 11, 12, 14}, true, "sparkles", "m.circle", {}},
        {"software-dimmed monitor, extras empty", none, 2, false, false, std::nullopt, dimmed,
         std::map<MonitorAdjustment, double>{}, true, {1, 2, 3, 4, 5, 6, 9, 11, 12, 14}, true, "sparkles", "m.circle", {}},
        {"software-dimmed monitor, contrast only", none, 2, false, false, std::nullopt, dimmed,
         std::map<MonitorAdjustment, double>{{MonitorAdjustment::contrast, 0.5}}, true,
         {1, 2, 3, 4, 5, 6, 9, 10, 11, 12, 14}, true, "sparkles", "m.circle", {}},
        {"hardware controls off", none, 2, false, false, std::nullopt, ddc, std::nullopt, false,
         {1, 2, 3, 4, 5, 6, 11, 12, 14}, true, "sparkles", "m.circle", {}},
        {"single display", [](sim::WorldModel& w) { w.displays.resize(1); }, 1, false, false, std::nullopt, std::nullopt,
         std::nullopt, true, {1, 2, 3, 4, 5, 11, 12, 14}, false, "sparkles", "m.circle.fill", {}},
        {"mirroring another",
         [](sim::WorldModel& w) {
             w.displays[1].mirrorSource = 1;
             w.displays[1].origin = {0, 0};
         },
         2, false, false, std::nullopt, ddc, std::nullopt, true, {1, 2, 3, 4, 5, 6, 9, 10, 11, 12, 14}, false, "sparkles",
         "m.circle", {}},
        {"no current mode", [](sim::WorldModel& w) { w.displays[1].currentMode.reset(); }, 2, false, false,
         std::nullopt, ddc, std::nullopt, true, {1, 2, 3, 4, 5, 6, 9, 10, 12, 14}, true, "sparkle", "m.circle", {}},
        {"one times mode", [](sim::WorldModel& w) { w.displays[1].currentMode = 104; }, 2, false, false, std::nullopt,
         ddc, std::nullopt, true, {1, 2, 3, 4, 5, 6, 9, 10, 11, 12, 14}, true, "sparkle", "m.circle", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::WorldModel world = defaultWorld();
        c.world(world);
        PanelScene s(world);
        // Hardware controls off removes rows 9 and 10 even with a monitor brightness method.
        s.ovra().options().setHardware(c.hardware);
        RotationAngles angles;
        // An empty angle list publishes the display as unable to rotate, rather than leaving it
        // out.
        angles[c.id] = c.rotations ? std::vector<int>{0, 90, 180, 270} : std::vector<int>{};
        s.ovra().setRotations(angles);
        ImageValues images;
        // Image values are published only when the case asks for them. Otherwise the map has no
        // entry for the display.
        if (c.image)
            images[c.id] = OvraColorValues::neutral();
        s.ovra().setImageValues(images);
        HdrStates hdr;
        if (c.hdr)
            hdr[c.id] = *c.hdr;
        s.ovra().setHdrStates(hdr);
        BrightnessSamples samples;
        if (c.method)
            samples[c.id] = BrightnessSample{0.5, *c.method};
        s.ovra().setSamples(samples);
        MonitorExtras extras;
        if (c.extras)
            extras[c.id] = *c.extras;
        s.ovra().setExtras(extras);
        // Expanding after all states are published, so the rows reflect every one of them.
        s.expand(c.id);
        QuickScreen& section = s.section(c.id);
        EXPECT_EQ(shownRows(section), c.rows);
        EXPECT_EQ(section.row(QuickScreen::MainDisplayRow)->isEnabled(), c.mainEnabled);
        EXPECT_EQ(section.row(QuickScreen::MainDisplayRow)->icon(), c.mainIcon);
        EXPECT_EQ(section.row(QuickScreen::HiDPIRow)->icon(), c.hidpiIcon);
        if (c.hdr) {
            EXPECT_EQ(section.row(QuickScreen::HdrRow)->title(), c.hdrTitle);
        }
    }
}

// Checks the image sliders' positions and texts, and that moving one slider keeps the other two
// values.
TEST(ImageControls, PositionsTextsAndCommitsKeepTheOtherTwoValues)
{
    PanelScene s;
    // Neutral values are published for the second display only, so its image section has values to
    // show.
    s.ovra().setImageValues({{2, OvraColorValues::neutral()}});
    s.expand(2);
    QuickScreen& section = s.section(2);
    // The image section has to be opened before its sliders show.
    section.pressSection(QuickSection::image);
    ASSERT_FALSE(section.content(QuickSection::image)->isHidden());
    PillSlider* gamma = section.gammaSlider();
    PillSlider* warmth = section.warmthSlider();
    PillSlider* contrast = section.contrastSlider();
    EXPECT_EQ(gamma->title(), "Gamma");
    EXPECT_EQ(warmth->title(), "Warmth");
    EXPECT_EQ(contrast->title(), "Software contrast");
    // Neutral values: positions 0.4, 0 and 0.5.
    EXPECT_NEAR(gamma->value(), 0.4, 1e-12);
    EXPECT_EQ(warmth->value(), 0);
    EXPECT_NEAR(contrast->value(), 0.5, 1e-12);
    EXPECT_EQ(gamma->accessibleValue(), "1.00 Gamma");
    EXPECT_EQ(warmth->accessibleValue(), "0% Warmth");
    EXPECT_EQ(contrast->accessibleValue(), "1.00 Contrast");

    // The ends of the ranges.
    gamma->setValue(0);
    // Gamma spans 0.60 to 1.60, so neutral 1.00 sits at (1.00 − 0.60) / 1.00 = 0.4. Contrast spans
    // 0.60 to 1.40, giving (1.00 − 0.60) / 0.80 = 0.5.
    EXPECT_EQ(gamma->leftText(), "0.60");
    gamma->setValue(1);
    EXPECT_EQ(gamma->leftText(), "1.60");
    contrast->setValue(0);
    EXPECT_EQ(contrast->leftText(), "0.60");
    contrast->setValue(1);
    EXPECT_EQ(contrast->leftText(), "1.40");

    // Shown values other than neutral: a warmth step keeps the gamma and contrast shown.
    const OvraColorValues shown{1.2, 0.3, 0.9};
    s.ovra().setImageValues({{2, shown}});
    s.settle();
    // One warmth step moves 0.3 to 0.35, and the gamma of 1.2 and contrast of 0.9 shown must go
    // out unchanged with it.
    warmth->stepBy(1);
    // Any user-facing message here means the commit failed. The first one is printed.
    ASSERT_TRUE(s.messages.empty()) << s.messages.front().toStdString();
    ASSERT_TRUE(s.ovra().imageValues().count(2));
    const OvraColorValues applied = s.ovra().imageValues().at(2);
    EXPECT_NEAR(applied.gamma, 1.2, 0.01);
    EXPECT_NEAR(applied.warmth, 0.35, 0.01);
    EXPECT_NEAR(applied.contrast, 0.9, 0.01);
    s.settle();
    EXPECT_NEAR(warmth->value(), applied.warmth, 1e-12) << "redrawn at the applied values";

    // Reset publishes neutral values for all three at once.
    section.resetImageButton()->click();
    ASSERT_TRUE(s.ovra().imageValues().count(2));
    EXPECT_EQ(s.ovra().imageValues().at(2), OvraColorValues::neutral());
}

TEST(ExpandedBlock, TheHdrRowSwitchesAndShowsThePublishedState)
{
    PanelScene s;
    // The title follows the published HDR state, not the last click.
    s.ovra().setHdrStates({{2, false}});
    s.expand(2);
    MenuAction* row = s.section(2).row(QuickScreen::HdrRow);
    EXPECT_EQ(row->title(), "Enable HDR Mode");
    EXPECT_EQ(row->icon(), "sun.max.fill");
    s.ovra().setHdrStates({{2, true}});
    s.settle();
    EXPECT_EQ(row->title(), "Disable HDR Mode");
}

TEST(ExpandedBlock, ASectionRowOpensClosesAndSwitchesAndSurvivesCollapsing)
{
    PanelScene s;
    s.expand(2);
    QuickScreen& section = s.section(2);
    MenuAction* modes = section.row(QuickScreen::DisplayModeRow);
    MenuAction* refresh = section.row(QuickScreen::RefreshRateRow);
    EXPECT_EQ(modes->chevron(), "chevron.right");
    // Counts size reports so far, so the test can show that opening a longer list reports a new
    // size.
    const std::size_t reports = s.measured.size();

    modes->click();
    EXPECT_EQ(section.section(), QuickSection::modes);
    EXPECT_EQ(modes->chevron(), "chevron.down");
    EXPECT_FALSE(section.content(QuickSection::modes)->isHidden());
    EXPECT_GT(s.measured.size(), reports) << "the taller list is reported";

    // Opening another section closes the first one: only one section is open at a time.
    refresh->click();
    EXPECT_EQ(section.section(), QuickSection::refresh);
    EXPECT_EQ(modes->chevron(), "chevron.right");
    EXPECT_TRUE(section.content(QuickSection::modes)->isHidden());
    EXPECT_FALSE(section.content(QuickSection::refresh)->isHidden());

    // Collapsing hides the block but keeps the open section, so re-expanding shows it again.
    s.collapse(2);
    EXPECT_TRUE(section.expandedBlock()->isHidden());
    s.expand(2);
    EXPECT_EQ(section.section(), QuickSection::refresh) << "the open section survives collapsing";
    EXPECT_FALSE(section.content(QuickSection::refresh)->isHidden());
    // Clicking the open section's row again closes it, leaving no section open.
    refresh->click();
    EXPECT_EQ(section.section(), std::nullopt);
}

std::vector<QString> titles(ItemList* list)
{
    // Titles of a list's rows, in display order.
    std::vector<QString> out;
    for (ItemRow* r : list->rows())
        out.push_back(r->title());
    return out;
}

std::vector<QString> marked(ItemList* list)
{
    std::vector<QString> out;
    // Titles of only the checked rows, in display order.
    for (ItemRow* r : list->rows())
        if (r->checked())
            out.push_back(r->title());
    return out;
}

TEST(ExpandedBlock, DisplayModesWithFavouritesLargestFirstAndTheModeBrowser)
{
    sim::WorldModel world = defaultWorld();
    PanelScene s(world);
    const OvraDisplay monitor = s.listed(2);
    // A favourite of the second display's current mode, stored with a changed id and rate to show
    // that matching ignores the id.
    FavoriteMode current{QUuid::createUuid(), monitor.key, *monitor.current};
    current.mode.id = 999;   // renumbered since: still found by its sizes and rate
    current.mode.hz = 59.999; // within 0.005 Hz
    // A favourite whose mode the display no longer has, so it gets no row.
    FavoriteMode gone{QUuid::createUuid(), monitor.key, m(5, 640, 480, 640, 480)};
    // A favourite of the other display, so it does not show in this list.
    FavoriteMode other{QUuid::createUuid(), s.listed(1).key, *s.listed(1).current};
    s.ovra().setFavorites({gone, current, other});
    s.expand(2);
    QuickScreen& section = s.section(2);
    section.pressSection(QuickSection::modes);
    ItemList* list = section.items(QuickSection::modes);

    // The expected list: the matching favourite first, then the slider modes largest first, then
    // the mode browser row and the favourite toggle.
    std::vector<QString> expected{monitor.current->modeLabel()};
    const std::vector<OvraMode> steps = monitor.sliderModes();
    // Slider modes run smallest first, so they are walked in reverse.
    for (auto it = steps.rbegin(); it != steps.rend(); ++it)
        expected.push_back(QString::number(it->width) + " × " + QString::number(it->height));
    expected.push_back("All Display Modes…");
    expected.push_back("Remove Current Favorite");
    EXPECT_EQ(titles(list), expected);
    EXPECT_EQ(list->rows().front()->shownSymbol(), "checkmark") << "the favourite of the current mode is marked";
    EXPECT_EQ(list->rows()[list->rows().size() - 2]->shownSymbol(), "line.3.horizontal.decrease.circle");
    EXPECT_EQ(list->rows().back()->shownSymbol(), "star");
    // Both the favourite and the slider row of the current size are checked.
    EXPECT_EQ(marked(list), (std::vector<QString>{monitor.current->modeLabel(), "1920 × 1080"}));

    std::vector<DisplayID> browsed;
    s.ovra().showModes = [&](const OvraDisplay& d) { browsed.push_back(d.id); };
    // The second-to-last row calls the `showModes` hook with this display instead of changing a
    // mode.
    list->rows()[list->rows().size() - 2]->click();
    EXPECT_EQ(browsed, std::vector<DisplayID>{2});

    // Removing the current favourite, then adding it again.
    list->rows().back()->click();
    EXPECT_EQ(s.ovra().favorites().size(), 2u);
    s.settle();
    EXPECT_EQ(list->rows().back()->title(), "Favorite Current Mode");
    // With the favourite gone, the largest slider mode heads the list.
    EXPECT_EQ(list->rows().front()->title(), "2560 × 1440") << "the favourite row went";
    list->rows().back()->click();
    s.settle();
    EXPECT_EQ(list->rows().back()->title(), "Remove Current Favorite");
    EXPECT_EQ(list->rows().front()->title(), monitor.current->modeLabel());

    // The smallest size: a preview of it.
    list->rows()[list->rows().size() - 3]->click();
    EXPECT_EQ(s.ovra().countdown(), 15);
    EXPECT_EQ(s.shownMode(2), steps.front().id);
    s.ovra().finishPreview(false);
}

TEST(ExpandedBlock, RefreshMirrorAndRotationChoices)
{
    PanelScene s;
    s.ovra().setRotations({{2, {0, 90, 180, 270}}});
    s.expand(2);
    QuickScreen& section = s.section(2);
    const OvraDisplay monitor = s.listed(2);

    // Refresh rows are the display's refresh modes in order, with only the current rate checked.
    section.pressSection(QuickSection::refresh);
    std::vector<QString> rates;
    for (const OvraMode& mode : monitor.refreshModes())
        rates.push_back(mode.rateLabel());
    EXPECT_EQ(titles(section.items(QuickSection::refresh)), rates);
    EXPECT_EQ(marked(section.items(QuickSection::refresh)), std::vector<QString>{monitor.current->rateLabel()});

    // Mirror choices are "Extend Desktop" plus each other display by name. A checked row shows a
    // checkmark and the rest show circles.
    section.pressSection(QuickSection::mirror);
    EXPECT_EQ(titles(section.items(QuickSection::mirror)), (std::vector<QString>{"Extend Desktop", s.listed(1).name}));
    EXPECT_EQ(marked(section.items(QuickSection::mirror)), std::vector<QString>{"Extend Desktop"});
    for (ItemRow* r : section.items(QuickSection::mirror)->rows())
        EXPECT_EQ(r->shownSymbol(), r->checked() ? "checkmark" : "circle");

    section.pressSection(QuickSection::rotation);
    EXPECT_EQ(titles(section.items(QuickSection::rotation)), (std::vector<QString>{"0°", "90°", "180°", "270°"}));
    EXPECT_EQ(marked(section.items(QuickSection::rotation)), std::vector<QString>{"0°"});
    // The reported angle is rounded to the nearest degree.
    s.world.edit([](sim::WorldModel& w) { w.displays[1].rotation = 89.6; });
    s.ovra().setRotations(s.ovra().rotations());
    s.settle();
    EXPECT_EQ(marked(section.items(QuickSection::rotation)), std::vector<QString>{"90°"});
    // Rounds to the nearest whole degree, and NaN gives 0.
    EXPECT_EQ(wholeDegrees(179.4), 179);
    EXPECT_EQ(wholeDegrees(std::nan("")), 0);

    // With two displays there is one placement button, relative to the other display, offering
    // four edges.
    section.pressSection(QuickSection::move);
    ASSERT_EQ(section.placementButtons().size(), 1u);
    QToolButton* relative = section.placementButtons()[0];
    EXPECT_EQ(relative->text(), "Relative to " + s.listed(1).name);
    std::vector<QString> edges;
    for (QAction* a : relative->menu()->actions())
        edges.push_back(a->text());
    EXPECT_EQ(edges, (std::vector<QString>{"Left", "Right", "Above", "Below"}));
    // "Left" previews the move, and the moved display's bounds start at a negative x, to the left
    // of the built-in panel.
    relative->menu()->actions()[0]->trigger();
    EXPECT_EQ(s.ovra().countdown(), 15) << "left of the built-in panel, previewed";
    EXPECT_LT(s.installed.platform().displays().bounds(2).x, 0);
    s.ovra().finishPreview(false);
}

TEST(ExpandedBlock, MirroredByTheOtherLeavesOnlyExtendDesktopAndAnEmptyPlacement)
{
    sim::WorldModel world = defaultWorld();
    // The second display mirrors the first, so from the first display there is nothing else to
    // mirror or place against.
    world.displays[1].mirrorSource = 1;
    world.displays[1].origin = {0, 0};
    PanelScene s(world);
    s.expand(1);
    QuickScreen& section = s.section(1);
    section.pressSection(QuickSection::mirror);
    EXPECT_EQ(titles(section.items(QuickSection::mirror)), std::vector<QString>{"Extend Desktop"});
    section.pressSection(QuickSection::move);
    // The move row stays visible even with no placement buttons.
    EXPECT_FALSE(section.row(QuickScreen::MoveRow)->isHidden());
    EXPECT_TRUE(section.placementButtons().empty());
}

TEST(ExpandedBlock, HiDPISwitchChangesToTheCounterpartOrOpensTheModeBrowser)
{
    sim::WorldModel world = defaultWorld();
    PanelScene s(world);
    std::vector<DisplayID> browsed;
    s.ovra().showModes = [&](const OvraDisplay& d) { browsed.push_back(d.id); };
    s.expand(2);
    // 1920 × 1080 HiDPI at 60 Hz has a 1× twin at 60 Hz (107).
    s.section(2).row(QuickScreen::HiDPIRow)->click();
    EXPECT_EQ(s.ovra().countdown(), 15);
    EXPECT_EQ(s.shownMode(2), 107);
    s.ovra().finishPreview(false);

    // The built-in panel's 1512 × 982 at 120 Hz has a 1× twin in the low-resolution duplicate,
    // which is not listed: the mode browser opens instead.
    s.expand(1);
    // Guarded because the built-in panel's twin may be absent from its list. Only then does the
    // click open the mode browser.
    if (!hidpiCounterpart(s.listed(1))) {
        s.section(1).row(QuickScreen::HiDPIRow)->click();
        EXPECT_EQ(browsed, std::vector<DisplayID>{1});
    }
    // A bare display: HiDPI 100 × 50 at 60 Hz and a 1× twin of the same size.
    OvraDisplay lone;
    lone.current = m(1, 100, 50, 200, 100);
    lone.modes = {*lone.current, m(2, 100, 50, 100, 50, 59.94)};
    // The counterpart's rate match is looser than the slider's: 59.98 Hz passes here, although
    // 59.99 Hz fails in the slider table, while 59.94 Hz still fails.
    EXPECT_FALSE(hidpiCounterpart(lone)) << "59.94 Hz is another rate";
    lone.modes[1].hz = 59.98;
    EXPECT_TRUE(hidpiCounterpart(lone)) << "a rate a person reads as 60 Hz";
}

TEST(ExpandedBlock, MainDisplayAndInformation)
{
    PanelScene s;
    std::vector<DisplayID> info;
    s.ovra().showInfo = [&](const OvraDisplay& d) { info.push_back(d.id); };
    s.expand(1);
    s.expand(2);
    // Clicking the disabled row on the main display starts no preview.
    s.section(1).row(QuickScreen::MainDisplayRow)->click();
    EXPECT_EQ(s.ovra().countdown(), std::nullopt) << "disabled on the main display";
    s.section(2).row(QuickScreen::InformationRow)->click();
    EXPECT_EQ(info, std::vector<DisplayID>{2});
    s.section(2).row(QuickScreen::MainDisplayRow)->click();
    EXPECT_EQ(s.ovra().countdown(), 15);
    s.ovra().finishPreview(false);
}

TEST(ExpandedBlock, PressingEveryRowWhoseActionRemovesItLeavesNothingDangling)
{
    PanelScene s;
    s.ovra().setRotations({{1, {0, 90, 180, 270}}, {2, {0, 90, 180, 270}}});
    // Clearing the hook means no preview presentation runs while every row is pressed.
    s.ovra().presentPreview = nullptr;
    s.expand(1);
    s.expand(2);
    for (QuickSection open : {QuickSection::modes, QuickSection::refresh, QuickSection::mirror}) {
        for (DisplayID id : {DisplayID(1), DisplayID(2)}) {
            // A section can disappear after a change, so it is looked up again each time and
            // skipped if missing.
            QuickScreen* section = s.panel->section(id);
            if (!section)
                continue;
            section->pressSection(open);
            // If the section was already open, the first press closed it, so a second press
            // reopens it.
            if (section->section() != open)
                section->pressSection(open);
            // Guarded pointers turn null when a reload deletes a row, so deleted rows are skipped
            // instead of clicked.
            std::vector<QPointer<ItemRow>> rows;
            for (ItemRow* r : section->items(open)->rows())
                rows.push_back(r);
            for (QPointer<ItemRow>& r : rows) {
                if (!r || r->isHidden())
                    continue;
                r->click();
                // The world changes, the list is reloaded, rows go; then the preview reverts.
                s.advance(std::chrono::milliseconds(300));
                s.settle();
                if (s.ovra().countdown())
                    s.ovra().finishPreview(false);
                s.advance(std::chrono::milliseconds(300));
                s.settle();
                // Runs the deferred deletes now, so the guarded pointers of removed rows read null
                // before the next click.
                QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            }
        }
    }
    // After every press and revert, both displays still have a section.
    EXPECT_EQ(s.panel->sections().size(), 2u);
}

TEST(QuickScreenText, AnOutsideNameShowsLiterallyEverywhere)
{
    // An ampersand and markup tags, which must show as typed in labels, tooltips, accessible names
    // and menus.
    const QString name = "A&B <b>x</b>";
    sim::WorldModel world = defaultWorld();
    world.displays[1].screenName = name.toStdString();
    PanelScene s(world);
    ASSERT_EQ(s.listed(2).name, name);
    s.expand(1);
    QuickScreen& monitor = s.section(2);
    EXPECT_EQ(monitor.nameLabel()->text(), name);
    EXPECT_EQ(monitor.nameLabel()->shownText().left(3), "A&B");
    const QString tip = monitor.headerButton()->toolTip();
    // Rich-text tooltips escape the name, so the tags read literally.
    EXPECT_TRUE(tip.contains("&lt;b&gt;x&lt;/b&gt;")) << "escaped, so the tags show as typed";
    EXPECT_EQ(monitor.resolutionSlider()->title(), "Resolution for " + name);
    EXPECT_TRUE(monitor.resolutionSlider()->toolTip().contains("A&amp;B &lt;b&gt;"));
    EXPECT_EQ(monitor.chevron()->accessibleName(), "More controls for " + name);

    QuickScreen& builtIn = s.section(1);
    builtIn.pressSection(QuickSection::mirror);
    EXPECT_EQ(titles(builtIn.items(QuickSection::mirror)).back(), name);
    builtIn.pressSection(QuickSection::move);
    ASSERT_EQ(builtIn.placementButtons().size(), 1u);
    // The button text doubles the ampersand, so it shows one ampersand instead of underlining a
    // mnemonic.
    EXPECT_EQ(builtIn.placementButtons()[0]->text(), "Relative to A&&B <b>x</b>") << "no mnemonic";
}

} // namespace
} // namespace vantile

namespace vantile {
namespace {

std::vector<QString> labels(QWidget* window)
{
    // The texts of every label under a window, in `findChildren` order.
    std::vector<QString> out;
    for (QLabel* l : window->findChildren<QLabel*>())
        out.push_back(l->text());
    return out;
}

TEST(VirtualScreenSection, IconSwitchAndAlertRemoveTheScreen)
{
    PanelScene s;
    // Creates a 1920 × 1080 virtual screen whose name has markup and an ampersand. The reload and
    // settle give it a section.
    const DisplayID id = OvraStateProbe::virtualScreens(s.ovra()).create(1920, 1080, false, QStringLiteral("Side <i>A&B</i>"), false, false);
    s.ovra().reload();
    s.settle();
    QuickScreen& section = s.section(id);
    EXPECT_TRUE(section.isVirtual());
    EXPECT_EQ(section.kindIcon()->symbol(), "rectangle.on.rectangle");
    MiniSwitch* toggle = section.disconnectSwitch();
    ASSERT_FALSE(toggle->isHidden());
    EXPECT_TRUE(toggle->isEnabled());
    EXPECT_TRUE(toggle->isChecked());
    EXPECT_EQ(toggle->toolTip(), "Disconnect this virtual screen");
    const QString name = s.listed(id).name;
    EXPECT_EQ(toggle->accessibleName(), "Disconnect " + name);

    // Cancel: nothing changes, the switch still reads on.
    toggle->click();
    EXPECT_TRUE(toggle->isChecked());
    QPointer<ui::Alert> alert = section.disconnectAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->windowTitle(), "Disconnect " + name + "?");
    EXPECT_EQ(labels(alert), (std::vector<QString>{"Disconnect " + name + "?", "You can reconnect this screen from Tools."}));
    EXPECT_EQ(alert->actionButton()->text(), "Disconnect");
    // A second click while the alert is open reuses it rather than opening another.
    toggle->click();
    EXPECT_EQ(section.disconnectAlert(), alert.data()) << "one alert at a time";
    // A republish does not close it.
    s.ovra().setDisplays(s.ovra().displays());
    s.settle();
    ASSERT_TRUE(alert);
    EXPECT_TRUE(alert->isVisible());
    alert->cancelButton()->click();
    // The cancelled alert is deleted later, so posted deletes are run before the guarded pointer
    // is checked.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(alert);
    EXPECT_TRUE(OvraStateProbe::virtualScreens(s.ovra()).displayIDs().count(id));

    // Disconnect: the screen goes, and with it its section after the next refresh.
    toggle->click();
    ASSERT_TRUE(section.disconnectAlert());
    // Confirming removes the screen at once. Its section goes only after the next timed refresh,
    // which the 220 ms advance allows.
    section.disconnectAlert()->actionButton()->click();
    EXPECT_FALSE(OvraStateProbe::virtualScreens(s.ovra()).displayIDs().count(id));
    s.advance(std::chrono::milliseconds(220));
    s.settle();
    EXPECT_EQ(s.panel->section(id), nullptr);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace
} // namespace vantile

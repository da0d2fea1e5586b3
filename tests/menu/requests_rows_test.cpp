// The rows that read and write a display's hardware-backed values: brightness, monitor
// controls and inputs, and the header and chevron that expand a display.

#include "panel_scene.h"

#include "menu/spinner.h"
#include "ui/alert.h"
#include "ui/clickable_row.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace vantile {
namespace {

using namespace test;

// Each case publishes one sample for display 1, or none, and checks what the slider shows. One
// PanelScene serves all cases, and each setSamples replaces the whole map, so no case sees the
// previous case's sample. Left texts are whole percents: 0.755 shows "76%". In these cases only
// the kApple and kSoftware samples leave the slider enabled.
TEST(BrightnessSlider, StatesAsATable)
{
    // An empty sample means display 1 gets no entry at all. The other fields are the expected
    // title, left text, value and enabled state.
    struct Case {
        std::optional<BrightnessSample> sample;
        QString title, left;
        double value;
        bool enabled;
    };
    const Case cases[] = {
        {std::nullopt, "Brightness · Reading…", "Reading…", 0, false},
        {BrightnessSample{0.4, brightness::kUnavailable}, "Brightness · Unavailable", "40%", 0.4, false},
        {BrightnessSample{0.755, brightness::kApple}, "Brightness · laptop backlight", "76%", 0.755, true},
        {BrightnessSample{0.3, brightness::kSoftware}, "Brightness · Software dimming", "30%", 0.3, true},
    };
    PanelScene s;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title.toStdString());
        BrightnessSamples samples;
        // Left empty, the map has no entry for display 1. The slider then reads as still reading,
        // at value 0 and disabled.
        if (c.sample)
            samples[1] = *c.sample;
        s.ovra().setSamples(samples);
        // The panel picks up the new samples only once the scene settles, so the widget is read
        // after it.
        s.settle();
        PillSlider* slider = s.section(1).brightnessSlider();
        EXPECT_EQ(slider->title(), c.title);
        EXPECT_EQ(slider->symbol(), "sun.max");
        EXPECT_EQ(slider->leftText(), c.left);
        EXPECT_DOUBLE_EQ(slider->value(), c.value);
        EXPECT_EQ(slider->isEnabled(), c.enabled);
    }
}

// A drag must keep its grip across in-place updates and a full reload. Only the release writes the
// dragged value back to the state.
TEST(BrightnessSlider, ADragSurvivesSamplesRepublishesAndAReloadAndCommitsOnRelease)
{
    PanelScene s;
    // The default world has to give display 1 a sample, or the slider would be disabled and the
    // press ignored.
    ASSERT_TRUE(s.ovra().samples().count(1));
    // Showing the panel gives the slider its real width, which the press position below is
    // computed from.
    s.panel->show();
    QApplication::processEvents();
    PillSlider* slider = s.section(1).brightnessSlider();
    ASSERT_TRUE(slider->isEnabled());
    // Maps 0.25 onto a track inset 10 pixels at each side. For a 220-wide slider that is 0.25 *
    // 200 + 10 = 60.
    const int x = int(std::lround(0.25 * (slider->width() - 20) + 10));
    QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(x, 10));
    // Every drag step republishes the samples; the panel updates in place.
    for (int step = 0; step < 3; ++step) {
        // Moves by 0, 1 and 2 pixels, settling after each step so the samples are republished
        // mid-drag.
        QTest::mouseMove(slider, QPoint(x + step, 10));
        s.settle();
    }
    s.ovra().reload();
    s.settle();
    // The same pointer comes back, so the slider was updated in place rather than rebuilt, and its
    // drag state is still there.
    EXPECT_EQ(s.section(1).brightnessSlider(), slider);
    // After the reload the drag is still in progress: the reload did not cancel it.
    ASSERT_TRUE(slider->dragValue());
    QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(x, 10));
    // Advances the scene's clock and settles so the write started by the release can land.
    s.advance(std::chrono::milliseconds(100));
    s.settle();
    // The release is at the press point, so the written value comes back to 0.25 within pixel
    // rounding.
    EXPECT_NEAR(s.ovra().samples().at(1).value, 0.25, 0.01) << "the release wrote the value";
    EXPECT_TRUE(s.messages.empty());
}

// The header and the chevron toggle the same entry in the expanded set, keyed by the listed
// display's key. The state changes at once, but the block's visibility only follows after a
// settle.
TEST(QuickScreenHeader, TheHeaderAndTheChevronExpandAndCollapse)
{
    PanelScene s;
    const QString key = s.listed(2).key;
    s.section(2).headerButton()->click();
    EXPECT_TRUE(s.ovra().expanded().count(key));
    s.settle();
    EXPECT_FALSE(s.section(2).expandedBlock()->isHidden());
    s.section(2).chevron()->click();
    EXPECT_FALSE(s.ovra().expanded().count(key));
    s.settle();
    EXPECT_TRUE(s.section(2).expandedBlock()->isHidden());
}

TEST(MonitorControls, SpinnerNoteAndSlidersAndEveryPressReads)
{
    PanelScene s;
    s.expand(2);
    QuickScreen& section = s.section(2);
    // Clears the extras so display 2 has no entry, and the press below has to read the monitor.
    s.ovra().setExtras({});
    s.settle();
    // Opening the ddc section starts a read. The spinner shows before anything is published.
    section.pressSection(QuickSection::ddc);
    EXPECT_FALSE(section.extrasSpinner()->isHidden()) << "read, but not published yet";
    s.settle();
    ASSERT_TRUE(s.ovra().extras().count(2)) << "the press read the monitor";
    EXPECT_TRUE(section.extrasSpinner()->isHidden());
    // setExtras replaces the whole map: display 2 now reports contrast and volume.
    s.ovra().setExtras({{2, {{MonitorAdjustment::contrast, 0.3}, {MonitorAdjustment::volume, 0.6}}}});
    s.settle();
    PillSlider* contrast = section.extraSlider(MonitorAdjustment::contrast);
    PillSlider* volume = section.extraSlider(MonitorAdjustment::volume);
    // Each slider's parent row is what gets hidden or shown, so visibility is checked on the
    // parent.
    EXPECT_FALSE(contrast->parentWidget()->isHidden());
    EXPECT_FALSE(volume->parentWidget()->isHidden());
    EXPECT_EQ(contrast->title(), "Contrast");
    // Contrast uses the same text for its title and right label; volume uses a longer title and a
    // shorter right label.
    EXPECT_EQ(contrast->rightText(), "Contrast");
    EXPECT_EQ(volume->title(), "Speaker volume");
    EXPECT_EQ(volume->rightText(), "Volume");
    EXPECT_EQ(volume->symbol(), "speaker.wave.2");
    EXPECT_DOUBLE_EQ(contrast->value(), 0.3);
    EXPECT_DOUBLE_EQ(volume->value(), 0.6);
    EXPECT_EQ(contrast->leftText(), "30%");

    // Contrast only, then none reported.
    s.ovra().setExtras({{2, {{MonitorAdjustment::contrast, 0.5}}}});
    s.settle();
    // The test keeps using the earlier pointers. The unreported volume row is hidden, not rebuilt.
    EXPECT_FALSE(contrast->parentWidget()->isHidden());
    EXPECT_TRUE(volume->parentWidget()->isHidden());
    s.ovra().setExtras({{2, {}}});
    s.settle();
    // An entry with no adjustments differs from no entry at all: it shows the note instead of the
    // spinner.
    EXPECT_FALSE(section.extrasNote()->isHidden());
    EXPECT_EQ(section.extrasNote()->text(), "No additional hardware controls reported.");

    // Closing reads again too.
    s.ovra().setExtras({});
    // This second press closes the section, yet it still reads, as the extras entry for display 2
    // shows after the settle.
    section.pressSection(QuickSection::ddc);
    EXPECT_EQ(section.section(), std::nullopt);
    s.settle();
    EXPECT_TRUE(s.ovra().extras().count(2));
}

TEST(MonitorInputs, TheListTheAlertAndItsAnswers)
{
    PanelScene s;
    s.expand(2);
    QuickScreen& section = s.section(2);
    section.pressSection(QuickSection::input);
    // Pressing the input section marks display 2 as reading its inputs.
    EXPECT_TRUE(s.ovra().readingInputs().count(2));
    // What the read publishes, shown as it arrives.
    s.ovra().setReadingInputs({2});
    QApplication::processEvents();
    s.panel->refreshNow();
    EXPECT_FALSE(section.inputsSpinner()->isHidden()) << "while the read runs";
    EXPECT_TRUE(section.currentInput()->isHidden());
    s.ovra().setReadingInputs({});
    // With no read running and no entry for display 2, the note replaces the spinner.
    s.ovra().setInputs({});
    QApplication::processEvents();
    s.panel->refreshNow();
    EXPECT_FALSE(section.inputsNote()->isHidden());
    EXPECT_EQ(section.inputsNote()->text(), "This monitor did not report selectable inputs.");
    // current is the checked choice; choices gives one list row each, in order.
    const MonitorInputs inputs{0x0f, {0x0f, 0x11, 0x1b}};
    s.ovra().setInputs({{2, inputs}});
    QApplication::processEvents();
    s.panel->refreshNow();
    EXPECT_TRUE(section.inputsSpinner()->isHidden());
    EXPECT_TRUE(section.inputsNote()->isHidden());
    EXPECT_EQ(section.currentInput()->text(), inputs.currentTitle());
    ItemList* list = section.items(QuickSection::input);
    ASSERT_EQ(list->rows().size(), 3u);
    EXPECT_EQ(list->rows()[2]->title(), MonitorInputs::title(0x1b));
    // The caption is indented with the rows: its text starts where their marks do.
    s.panel->show();
    QApplication::processEvents();
    QLabel* caption = section.currentInput();
    // Compares x positions in section coordinates: where the caption's contents start, and each
    // row's origin plus kLeading.
    EXPECT_EQ(caption->mapTo(&section, caption->contentsRect().topLeft()).x(),
              list->rows()[0]->mapTo(&section, QPoint(ItemRow::kLeading, 0)).x());

    // The current input: nothing to ask.
    ItemRow* current = list->row(QString::number(inputs.current));
    ASSERT_NE(current, nullptr);
    EXPECT_TRUE(current->checked());
    // Clicking the already checked input asks nothing, so no alert is created.
    current->click();
    EXPECT_EQ(section.inputAlert(), nullptr);

    // Picks the last choice that differs from the current one, here 0x1b.
    std::uint16_t other = 0;
    for (std::uint16_t c : inputs.choices)
        if (c != inputs.current)
            other = c;
    list->row(QString::number(other))->click();
    // The QPointer lets the later checks see the alert being deleted.
    QPointer<ui::Alert> alert = section.inputAlert();
    ASSERT_TRUE(alert);
    // The choice stays pending as selectedInput while the alert is open.
    EXPECT_EQ(section.selectedInput(), other);
    std::vector<QString> texts;
    // Collects every label's text in child order, the title first and then the message.
    for (QLabel* l : alert->findChildren<QLabel*>())
        texts.push_back(l->text());
    EXPECT_EQ(texts, (std::vector<QString>{"Switch monitor input?",
                                           "Switching to " + MonitorInputs::title(other)
                                               + " may disconnect this computer. Use the monitor’s own controls to switch back."}));
    EXPECT_EQ(alert->actionButton()->text(), "Switch Input");
    // Cancelling drops the pending choice.
    alert->cancelButton()->click();
    EXPECT_EQ(section.selectedInput(), std::nullopt);

    list->row(QString::number(other))->click();
    ASSERT_TRUE(section.inputAlert());
    // Accepting also clears the pending choice. The alert is only deleted later.
    section.inputAlert()->actionButton()->click();
    EXPECT_EQ(section.selectedInput(), std::nullopt);
    // Flushes deferred deletions so the alert is actually gone before inputAlert is checked.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(section.inputAlert(), nullptr);
}

TEST(Spinner, TurnsOnlyWhileVisible)
{
    PanelScene s;
    s.expand(2);
    s.ovra().setExtras({});
    QuickScreen& section = s.section(2);
    // The press starts a read. Setting empty extras again keeps display 2 without an entry, so the
    // spinner stays on.
    section.pressSection(QuickSection::ddc);
    s.ovra().setExtras({});
    s.panel->show();
    QApplication::processEvents();
    Spinner* spinner = section.extrasSpinner();
    // The spinner is only visible once the panel is shown.
    ASSERT_TRUE(spinner->isVisible());
    EXPECT_TRUE(spinner->isSpinning());
    s.panel->hide();
    // Hiding the panel stops the spinner right away, without a settle.
    EXPECT_FALSE(spinner->isSpinning()) << "a hidden panel wakes nobody";
    s.panel->show();
    EXPECT_TRUE(spinner->isSpinning());
    // Drains the work the press started before the scene is destroyed.
    s.settle();
    s.scheduler.runUntilIdle();
}

} // namespace
} // namespace vantile

/*
 * Tests the brightness group on the display options page. BrightnessScene opens the settings view
 * on the three-display world with display 2 as the settings target. Its publish method replaces
 * one entry of the state's brightness samples and lets the view catch up. The tests check four
 * things: the reading row gives way to the slider once a sample arrives; value and method map to
 * the label text, the enabled state and the slider step; dragging the slider writes the value; and
 * a publish while the slider is held leaves the slider where it is.
 */
#include "settings_scene.h"

#include "settings/display_options_page.h"
#include "settings/pref_group.h"

#include <QLabel>
#include <QSlider>
#include <QTest>

namespace vantile::settings {
namespace {

using namespace std::chrono_literals;
using test::SettingsScene;

// The same key as display 2 ("Studio") in threeDisplaysForSettings, so the page opens for the
// display that the tests publish samples to.
const QString kBrightnessStudioKey = QStringLiteral("9E8A7D21-3B4C-4F10-8C6E-5A2B1D3E4F02");

struct BrightnessScene : SettingsScene {
    BrightnessScene() : SettingsScene(test::threeDisplaysForSettings()) { }
    // The target is set before opening, so the view builds the display options page directly. A
    // second call reuses the open view and only retargets it.
    DisplayOptionsPage* page()
    {
        state->setSettingsTarget(kBrightnessStudioKey);
        if (!view)
            open();
        settle();
        return view->displayOptions();
    }
    // Copies the whole sample map, overwrites the entry for id and hands the map back in one
    // setSamples call. The test further down counts this as a single samplesChanged.
    void publish(DisplayID id, double value, const QString& method)
    {
        BrightnessSamples samples = state->samples();
        samples[id] = BrightnessSample{value, method};
        state->setSamples(std::move(samples));
        settle();
    }
};

TEST(BrightnessGroup, ReadingThenTheSample)
{
    BrightnessScene s;
    // Nothing read yet: only the reading line.
    s.ovra().setSamples({});
    DisplayOptionsPage* page = s.page();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->brightnessGroup()->title(), "Video Control Settings");
    EXPECT_TRUE(page->readingRow()->isVisible());
    EXPECT_FALSE(page->brightnessSlider()->isVisible());

    // The read of the reload arrives.
    s.scheduler.runUntilIdle();
    // The scheduler run finishes the read that reload started, and settle then lets the view show
    // the stored sample.
    s.settle();
    ASSERT_TRUE(s.ovra().samples().contains(2));
    // The group is still the current page's group, so the arriving sample updated the page in
    // place rather than replacing it.
    EXPECT_EQ(page->brightnessGroup(), s.view->displayOptions()->brightnessGroup());
    EXPECT_FALSE(page->readingRow()->isVisible());
    EXPECT_TRUE(page->brightnessSlider()->isVisible());
    const BrightnessSample sample = s.ovra().samples().at(2);
    // Compared against percentText of whatever value the read stored, not against a fixed string.
    EXPECT_EQ(page->percentLabel()->text(), percentText(sample.value));
    EXPECT_EQ(page->methodLabel()->text(), sample.method);
    EXPECT_EQ(page->brightnessSlider()->accessibleName(), "Brightness for " + s.listed(2).name);
}

TEST(BrightnessGroup, SampleStates)
{
    // step is the slider position, which is the value times 1000: 0.125 gives 125 and 1.0 gives
    // 1000. The percent rounds 12.5 up to 13%, while 0.004 shows 0%. Only "Unavailable" disables
    // the slider.
    const struct {
        double value;
        const char* method;
        const char* percent;
        bool enabled;
        int step;
    } cases[] = {
        {0.125, "DDC/CI backlight", "13%", true, 125},
        {0.505, "laptop backlight", "51%", true, 505},
        {0.004, "Software dimming", "0%", true, 4},
        {1.0, "Unavailable", "100%", false, 1000},
    };
    BrightnessScene s;
    DisplayOptionsPage* page = s.page();
    ASSERT_NE(page, nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method);
        // Every case is published to display 2 on the same open page, so each check also covers
        // replacing the previous sample.
        s.publish(2, c.value, c.method);
        EXPECT_EQ(page->percentLabel()->text(), c.percent);
        EXPECT_EQ(page->methodLabel()->text(), c.method);
        EXPECT_EQ(page->brightnessSlider()->isEnabled(), c.enabled);
        EXPECT_EQ(page->brightnessSlider()->value(), c.step);
    }
}

// On the default world, display 1 is the built-in panel, read with "laptop backlight" at 75%.
TEST(BrightnessGroup, MovingTheSliderWritesNonFinal)
{
    // The default world's built-in panel has a backlight.
    SettingsScene s;
    // Runs the reads started by the constructor's reload, so display 1 has a sample before the
    // page opens.
    s.scheduler.runUntilIdle();
    ASSERT_EQ(s.ovra().samples().at(1).method, "laptop backlight");
    s.ovra().setSettingsTarget(s.listed(1).key);
    SettingsView& v = s.open();
    DisplayOptionsPage* page = v.displayOptions();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->percentLabel()->text(), "75%");
    QSlider* slider = page->brightnessSlider();
    // Holding the slider down makes the move non-final. On the 0–1000 step scale, 300 is 30%.
    slider->setSliderDown(true);
    slider->setValue(300);
    // Published at once; written to the backlight after the debounce of non-final moves.
    EXPECT_DOUBLE_EQ(s.ovra().samples().at(1).value, 0.3);
    slider->setSliderDown(false);
    // After release, 100ms of virtual time lets the debounced write run. EXPECT_NEAR allows the
    // value read back to differ slightly from 0.3.
    s.scheduler.advance(100ms);
    s.scheduler.runUntilIdle();
    s.settle();
    EXPECT_NEAR(s.ovra().samples().at(1).value, 0.3, 0.01);
    EXPECT_EQ(page->percentLabel()->text(), "30%");
    EXPECT_EQ(page->brightnessSlider()->value(), 300);
    // No text reached showMessage while the value was written.
    EXPECT_TRUE(s.messages.empty());
}

TEST(BrightnessGroup, APublishWhileTheSliderIsHeldKeepsItAndSendsNothing)
{
    BrightnessScene s;
    DisplayOptionsPage* page = s.page();
    ASSERT_NE(page, nullptr);
    // Finishes the pending reads first, so the only later changes to the samples are the publishes
    // in this test.
    s.scheduler.runUntilIdle();
    s.publish(2, 0.5, "Software dimming");
    QSlider* slider = page->brightnessSlider();
    slider->setSliderDown(true);
    int writes = 0;
    // Counts samplesChanged from the moment the slider is held. A count of one means the page
    // wrote nothing back for the publish.
    QObject::connect(&s.ovra(), &OvraState::samplesChanged, [&] { ++writes; });
    s.publish(2, 0.8, "Software dimming");
    EXPECT_EQ(writes, 1) << "only the publish itself";
    EXPECT_EQ(page->brightnessSlider(), slider);
    EXPECT_EQ(slider->value(), 500) << "the slider stays under the hand";
    // The label follows the new sample even though the slider keeps its held position.
    EXPECT_EQ(page->percentLabel()->text(), "80%");
    EXPECT_DOUBLE_EQ(s.ovra().samples().at(2).value, 0.8);
    slider->setSliderDown(false);
    // The same value is published again after release. Now the slider moves to 800, and the sample
    // stays 0.8.
    s.publish(2, 0.8, "Software dimming");
    EXPECT_EQ(slider->value(), 800);
    EXPECT_DOUBLE_EQ(s.ovra().samples().at(2).value, 0.8) << "showing the sample wrote nothing back";
}

} // namespace
} // namespace vantile::settings

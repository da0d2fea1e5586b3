/*
 * Tests PillSlider and its free helpers. pillGeometry is checked as a table of track, knob, fill
 * and text paddings, and wholePercent is checked for its rounding. The widget itself is checked
 * for pointer drags, keys, disabling, accessibility, the focus ring and hover. The Slider fixture
 * makes a slider 262 by 21 with step 0.05 and records every report in a Recorder, so each test
 * reads back exactly what the slider reported. A drag reports live values while it moves and one
 * commit on release, while keys and assistive actions report commits only.
 */
#include "menu/pill_slider.h"

#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace vantile {
namespace {

TEST(PillGeometry, KnobFillAndPaddingsAsATable)
{
    // track is the usable width; knob and fill are x positions; leading and trailing are the
    // paddings kept free for the left and right texts.
    struct Case {
        double width, value;
        bool right;
        double track, knob, fill, leading, trailing;
    };
    // The figures follow track = width - 20, knob = 10 + value × track and fill = knob + 10: for
    // value 0.1, 10 + 24.2 = 34.2 and fill 44.2. A left text next to the knob starts at knob + 13
    // (23, 47.2). A right text near the right end ends 13 before the knob: 262 - 203.6 + 13 =
    // 71.4. Infinity and NaN draw like 0. At width 12 the track is 1, the knob 11, the fill is cut
    // to 12, and the trailing padding is 12 - 11 + 13 = 14.
    const Case cases[] = {
        // Knob near the left end: the label starts right of the knob.
        {262, 0, false, 242, 10, 20, 23, 7},
        {262, 0.1, false, 242, 34.2, 44.2, 47.2, 7},
        {262, 0.5, true, 242, 131, 141, 7, 7},
        // Within 68 of the right end with a right text: the text ends left of the knob.
        {262, 1, true, 242, 252, 262, 7, 23},
        {262, 1, false, 242, 252, 262, 7, 7},
        {262, 0.8, true, 242, 203.6, 213.6, 7, 71.4},
        // Drawn clamped.
        {262, 1.7, false, 242, 252, 262, 7, 7},
        {262, -3, false, 242, 10, 20, 23, 7},
        {262, std::numeric_limits<double>::quiet_NaN(), false, 242, 10, 20, 23, 7},
        {262, std::numeric_limits<double>::infinity(), false, 242, 10, 20, 23, 7},
        // Narrower than 21: a usable width of 1, and no negative space.
        {12, 1, true, 1, 11, 12, 24, 14},
        {0, 1, true, 1, 11, 0, 24, 2},
    };
    // Besides the exact figures, every case must keep both paddings at zero or above, the narrow
    // widths included.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "width " << c.width << " value " << c.value);
        const PillGeometry g = pillGeometry(c.width, c.value, c.right);
        EXPECT_DOUBLE_EQ(g.track, c.track);
        EXPECT_DOUBLE_EQ(g.knob, c.knob);
        EXPECT_DOUBLE_EQ(g.fill, c.fill);
        EXPECT_DOUBLE_EQ(g.leading, c.leading);
        EXPECT_DOUBLE_EQ(g.trailing, c.trailing);
        EXPECT_GE(g.leading, 0);
        EXPECT_GE(g.trailing, 0);
    }
}

TEST(PillGeometry, DefaultLeftTextRoundsHalvesAwayFromZero)
{
    // 0.005 is half a percent and rounds up to 1%, while 0.004 rounds down to 0%.
    EXPECT_EQ(wholePercent(0.005), "1%");
    EXPECT_EQ(wholePercent(0.004), "0%");
    EXPECT_EQ(wholePercent(0.5), "50%");
    EXPECT_EQ(wholePercent(1), "100%");
}

// live holds the values reported while a drag moves, and commit holds the values reported once an
// action ends.
struct Recorder {
    std::vector<double> live;
    std::vector<double> commit;
};

// A slider 262 wide (track 242) whose reports are recorded.
struct Slider {
    Recorder r;
    PillSlider slider{"Brightness · laptop backlight", "sun.max"};
    explicit Slider(double value = 0.5, bool withLive = true)
    {
        slider.resize(262, 21);
        slider.setValue(value);
        slider.setStep(0.05);
        // With withLive false, no live callback is set.
        if (withLive)
            slider.setLive([this](double v) { r.live.push_back(v); });
        slider.setCommit([this](double v) { r.commit.push_back(v); });
        slider.show();
    }
    // Maps a value to the pointer x on the 242 track, which starts at 10. For example, 0.75 gives
    // 191.5, and lround makes that 192.
    int xFor(double v) const { return int(std::lround(v * 242 + 10)); }
};

TEST(PillSlider, AClickWithoutMovementIsOneLiveAndOneCommitAtTheSamePosition)
{
    Slider s;
    // x = 131 is 10 + 0.5 × 242, the current value, so a click with no movement reports 0.5 once
    // as live and once as commit.
    QTest::mouseClick(&s.slider, Qt::LeftButton, {}, QPoint(131, 10));
    EXPECT_EQ(s.r.live, std::vector<double>{0.5});
    EXPECT_EQ(s.r.commit, std::vector<double>{0.5});
    // Once released, the slider holds no drag value.
    EXPECT_FALSE(s.slider.dragValue());
}

TEST(PillSlider, DraggingPastEitherEndGivesZeroAndOne)
{
    Slider s;
    QTest::mousePress(&s.slider, Qt::LeftButton, {}, QPoint(131, 10));
    // The pointer leaves the widget on either side, and at y = 30 below it as well, yet the value
    // is clamped to 0 and 1 instead of being dropped.
    QTest::mouseMove(&s.slider, QPoint(-40, 10));
    EXPECT_EQ(s.slider.dragValue(), 0.0);
    EXPECT_EQ(s.r.live.back(), 0);
    QTest::mouseMove(&s.slider, QPoint(400, 30));
    EXPECT_EQ(s.r.live.back(), 1);
    QTest::mouseRelease(&s.slider, Qt::LeftButton, {}, QPoint(400, 30));
    EXPECT_EQ(s.r.commit, std::vector<double>{1});
}

TEST(PillSlider, TheKnobStaysUnderThePointerWhileTheOwnerChangesTheValue)
{
    Slider s(0.2);
    QTest::mousePress(&s.slider, Qt::LeftButton, {}, QPoint(s.xFor(0.75), 10));
    // A value set by the owner mid-drag changes neither the knob nor the left text, which stay at
    // the pointer's 75%.
    s.slider.setValue(0.1); // the owner republishes mid-drag
    EXPECT_DOUBLE_EQ(s.slider.shown(), pillPosition(262, s.xFor(0.75)));
    EXPECT_EQ(s.slider.leftText(), "75%");
    QTest::mouseRelease(&s.slider, Qt::LeftButton, {}, QPoint(s.xFor(0.75), 10));
    EXPECT_DOUBLE_EQ(s.slider.shown(), 0.1) << "after the drag the owner's value shows again";
    ASSERT_EQ(s.r.commit.size(), 1u);
    // The tolerance covers the pixel rounding: x = 192 maps back to (192 - 10) / 242 ≈ 0.7521.
    EXPECT_NEAR(s.r.commit[0], 0.75, 0.003);
}

TEST(PillSlider, KeysStepFromTheShownValueAndCommitClamped)
{
    struct Case {
        double value;
        int key;
        std::vector<double> commits;
    };
    // Arrow keys move one step of 0.05. PageUp and PageDown move a fifth of the track in whole
    // steps: 0.2, four steps. A start value of 1.4 is clamped to 1 before stepping, and 0.9 + 0.2
    // ends at 1.
    const Case cases[] = {
        {0.5, Qt::Key_Right, {0.55}},
        {0.5, Qt::Key_Left, {0.45}},
        {0, Qt::Key_Left, {0}},   // at 0 a step down still commits 0
        {1.4, Qt::Key_Right, {1}}, // starts from the clamped value
        {0.5, Qt::Key_Up, {0.55}},
        {0.5, Qt::Key_Down, {0.45}},
        {0.5, Qt::Key_PageUp, {0.7}}, // a fifth of the track in whole steps
        {0.5, Qt::Key_PageDown, {0.3}},
        {0.9, Qt::Key_PageUp, {1}},
        {0.5, Qt::Key_Home, {0}},
        {0.5, Qt::Key_End, {1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "value " << c.value << " key " << c.key);
        Slider s(c.value);
        QTest::keyClick(&s.slider, Qt::Key(c.key));
        ASSERT_EQ(s.r.commit.size(), c.commits.size());
        for (std::size_t i = 0; i < c.commits.size(); ++i)
            EXPECT_NEAR(s.r.commit[i], c.commits[i], 1e-12);
        // Keys report commits only, never live values.
        EXPECT_TRUE(s.r.live.empty());
    }
}

TEST(PillSlider, ADisabledSliderTakesNoDragKeyOrAssistiveStepAndDrawsAtHalfOpacity)
{
    Slider s(0.5);
    const QImage enabled = s.slider.grab().toImage();
    s.slider.setEnabled(false);
    QTest::mouseClick(&s.slider, Qt::LeftButton, {}, QPoint(40, 10));
    QTest::keyClick(&s.slider, Qt::Key_Right);
    // A direct stepBy call is ignored as well as the click, the key and the assistive action.
    s.slider.stepBy(1);
    QAccessibleInterface* access = QAccessible::queryAccessibleInterface(&s.slider);
    ASSERT_NE(access, nullptr);
    access->actionInterface()->doAction(QAccessibleActionInterface::increaseAction());
    EXPECT_TRUE(s.r.live.empty());
    EXPECT_TRUE(s.r.commit.empty());
    // The image differs from the enabled one because the disabled slider draws at half opacity.
    EXPECT_NE(s.slider.grab().toImage(), enabled);
}

TEST(PillSlider, ADragEndsWithoutACommitWhenTheSliderIsDisabledMidway)
{
    Slider s(0.5);
    QTest::mousePress(&s.slider, Qt::LeftButton, {}, QPoint(60, 10));
    s.slider.setEnabled(false);
    EXPECT_FALSE(s.slider.dragValue());
    s.slider.setEnabled(true);
    QTest::mouseMove(&s.slider, QPoint(90, 10));
    // The single live value comes from the press. Disabling ended the drag, so the move after
    // re-enabling reports nothing, and no commit is ever made.
    EXPECT_EQ(s.r.live.size(), 1u);
    EXPECT_TRUE(s.r.commit.empty());
}

TEST(PillSlider, IsOneAdjustableElementWithLabelAndBothTexts)
{
    Slider s(0.25);
    s.slider.setRightText([](double) { return QStringLiteral("Contrast"); });
    QAccessibleInterface* access = QAccessible::queryAccessibleInterface(&s.slider);
    ASSERT_NE(access, nullptr);
    EXPECT_EQ(access->role(), QAccessible::Slider);
    EXPECT_EQ(access->childCount(), 0);
    EXPECT_EQ(access->text(QAccessible::Name), "Brightness · laptop backlight");
    // The Value text joins the left percent and the right text: "25%", then " Contrast".
    EXPECT_EQ(access->text(QAccessible::Value), "25% Contrast");
    EXPECT_EQ(s.slider.toolTip(), "Brightness · laptop backlight");
    ASSERT_NE(access->valueInterface(), nullptr);
    EXPECT_DOUBLE_EQ(access->valueInterface()->currentValue().toDouble(), 0.25);

    // A commit does not change the slider's own value, so the decrease steps from 0.25 again: 0.25
    // + 0.05 = 0.30, then 0.25 - 0.05 = 0.20.
    access->actionInterface()->doAction(QAccessibleActionInterface::increaseAction());
    access->actionInterface()->doAction(QAccessibleActionInterface::decreaseAction());
    ASSERT_EQ(s.r.commit.size(), 2u);
    EXPECT_NEAR(s.r.commit[0], 0.30, 1e-12);
    EXPECT_NEAR(s.r.commit[1], 0.20, 1e-12);

    // As in the geometry table, infinity is read like NaN, as 0, not clamped to 100%.
    s.slider.setValue(std::numeric_limits<double>::infinity());
    EXPECT_EQ(access->text(QAccessible::Value), "0% Contrast") << "a value that is not finite reads as 0";
    s.slider.setValue(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(access->text(QAccessible::Value), "0% Contrast") << "a value that is not a number reads as 0";
}

TEST(PillSlider, KeyboardFocusShowsARing)
{
    QWidget window;
    // A line edit placed before the slider lets a real Tab key move focus to it, so the focus is
    // keyboard focus.
    auto* before = new QLineEdit(&window);
    auto* slider = new PillSlider("Contrast", "circle.lefthalf.filled", &window);
    slider->setGeometry(0, 30, 262, 21);
    slider->setValue(0.5);
    window.resize(262, 60);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    before->setFocus(Qt::OtherFocusReason);
    const QImage plain = slider->grab().toImage();
    QTest::keyClick(before, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), slider);
    const QImage focused = slider->grab().toImage();
    EXPECT_NE(focused, plain);
    // The ring is the accent colour on the edge, where the plain slider has none.
    const QColor accent = slider->palette().color(QPalette::Highlight);
    // The bottom-centre pixel lies on the ring. The sum of the channel differences from the
    // palette's Highlight colour must stay under 60.
    const QColor edge = focused.pixelColor(focused.width() / 2, focused.height() - 1);
    EXPECT_LT(std::abs(edge.red() - accent.red()) + std::abs(edge.green() - accent.green()) + std::abs(edge.blue() - accent.blue()), 60)
        << edge.name().toStdString() << " " << accent.name().toStdString();
    QTest::keyClick(slider, Qt::Key_Backtab);
    // Shift-Tab takes focus away, and the drawing returns exactly to the unfocused image.
    EXPECT_EQ(slider->grab().toImage(), plain) << "the ring goes with the focus";
}

TEST(PillSlider, HoverStrengthensTheBorder)
{
    Slider s;
    const QImage plain = s.slider.grab().toImage();
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(&s.slider, &enter);
    // pointerHover follows the sent Enter and Leave events, and the image shows the stronger
    // border while it is set.
    EXPECT_TRUE(s.slider.pointerHover());
    EXPECT_NE(s.slider.grab().toImage(), plain);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&s.slider, &leave);
    EXPECT_FALSE(s.slider.pointerHover());
}

} // namespace
} // namespace vantile

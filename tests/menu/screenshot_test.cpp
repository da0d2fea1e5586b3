// Off-screen renders of the panel on the default world, collapsed and with one display
// expanded, in a light and a dark palette; saved beside the build for a look.

#include "panel_scene.h"

#include "ui/one_line_label.h"

#include <QDir>
#include <QImage>
#include <QPalette>
#include <QTest>

#include <gtest/gtest.h>

namespace vantile {
namespace {

using namespace test;

QPalette paletteFor(bool dark)
{
    QPalette p;
    const QColor window = dark ? QColor(0x2b, 0x2b, 0x2e) : QColor(0xf2, 0xf2, 0xf4);
    const QColor text = dark ? QColor(0xf5, 0xf5, 0xf7) : QColor(0x1d, 0x1d, 0x1f);
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        p.setColor(group, QPalette::Window, window);
        p.setColor(group, QPalette::Base, window);
        p.setColor(group, QPalette::Button, window);
        p.setColor(group, QPalette::WindowText, text);
        p.setColor(group, QPalette::Text, text);
        p.setColor(group, QPalette::ButtonText, text);
    }
    QColor dim = text;
    dim.setAlphaF(0.35f);
    p.setColor(QPalette::Disabled, QPalette::Window, window);
    p.setColor(QPalette::Disabled, QPalette::WindowText, dim);
    p.setColor(QPalette::Disabled, QPalette::Text, dim);
    p.setColor(QPalette::Disabled, QPalette::ButtonText, dim);
    return p;
}

// The panel as the window shows it: its wanted height, on the window colour.
QImage render(PanelScene& s)
{
    s.panel->resize(284, int(s.measured.back()));
    s.panel->setAutoFillBackground(true);
    s.panel->show();
    s.settle();
    return s.panel->grab().toImage();
}

void save(const QImage& image, const QString& name)
{
    QDir().mkpath(VANTILE_ARTEFACTS);
    EXPECT_TRUE(image.save(QStringLiteral(VANTILE_ARTEFACTS "/%1").arg(name))) << name.toStdString();
}

TEST(PanelScreenshots, DefaultWorldCollapsedAndExpandedInLightAndDark)
{
    const QPalette original = QApplication::palette();
    for (bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        QApplication::setPalette(paletteFor(dark));
        {
            PanelScene s;
            const QImage collapsed = render(s);
            save(collapsed, QStringLiteral("menu-collapsed-%1.png").arg(dark ? "dark" : "light"));
            EXPECT_EQ(collapsed.height(), int(s.wanted()));
            EXPECT_EQ(s.section(1).resolutionSlider()->isDark(), dark);
            // The first section's header starts 4 below the top and is 32 high.
            EXPECT_EQ(s.section(1).geometry().top(), 4);
            EXPECT_EQ(s.section(1).headerButton()->parentWidget()->height(), 32);

            s.ovra().setRotations({{2, {0, 90, 180, 270}}});
            s.expand(2);
            s.section(2).pressSection(QuickSection::modes);
            s.ovra().setToolsExpanded(true);
            s.settle();
            const QImage expanded = render(s);
            save(expanded, QStringLiteral("menu-expanded-%1.png").arg(dark ? "dark" : "light"));
            EXPECT_GT(expanded.height(), collapsed.height());

            // The image controls and the HDR row of the built-in panel.
            s.ovra().setToolsExpanded(false);
            s.ovra().setImageValues({{1, OvraColorValues{1.2, 0.3, 0.9}}});
            s.ovra().setHdrStates({{1, false}});
            s.collapse(2);
            s.expand(1);
            s.section(1).pressSection(QuickSection::image);
            s.settle();
            save(render(s), QStringLiteral("menu-image-%1.png").arg(dark ? "dark" : "light"));
        }
    }
    QApplication::setPalette(original);
}

// The monitor inputs under their caption, the main-display row of the main display (disabled)
// under the pointer, and a slider with the keyboard focus.
TEST(PanelScreenshots, InputsADisabledRowUnderThePointerAndAFocusedSlider)
{
    const QPalette original = QApplication::palette();
    for (bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        QApplication::setPalette(paletteFor(dark));
        PanelScene s;
        s.expand(1);
        s.expand(2);
        s.ovra().setExtras({{2, {{MonitorAdjustment::contrast, 0.5}}}});
        s.settle();
        s.section(2).pressSection(QuickSection::input);
        // The read the press starts finds nothing in this world; what a monitor would report.
        s.settle();
        s.ovra().setReadingInputs({});
        s.ovra().setInputs({{2, MonitorInputs{0x0f, {0x0f, 0x11, 0x1b}}}});
        s.settle();
        render(s);
        MenuAction* main = s.section(1).row(QuickScreen::MainDisplayRow);
        ASSERT_FALSE(main->isEnabled());
        main->setAttribute(Qt::WA_UnderMouse);
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QApplication::sendEvent(main, &enter);
        s.panel->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(s.panel.get()));
        s.panel->window()->setAttribute(Qt::WA_KeyboardFocusChange);
        s.section(2).resolutionSlider()->setFocus(Qt::TabFocusReason);
        save(render(s), QStringLiteral("menu-inputs-%1.png").arg(dark ? "dark" : "light"));
    }
    QApplication::setPalette(original);
}

// A disabled slider is dimmed, but its texts stay legible on the light fill: the darkest pixel
// of its left text is far darker than the fill around it.
TEST(PanelScreenshots, ADisabledSliderKeepsItsTextLegible)
{
    const QPalette original = QApplication::palette();
    for (bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        QApplication::setPalette(paletteFor(dark));
        QWidget backdrop;
        backdrop.setAutoFillBackground(true);
        backdrop.resize(284, 41);
        PillSlider slider(QStringLiteral("Resolution for Built-in Panel"), QStringLiteral("macwindow"), &backdrop);
        slider.setGeometry(11, 10, 262, PillSlider::kHeight);
        slider.setValue(1);
        slider.setLeftText([](double) { return QStringLiteral("HiDPI"); });
        slider.setRightText([](double) { return QStringLiteral("1512 × 982"); });
        slider.setEnabled(false);
        backdrop.show();
        QApplication::processEvents();
        const QImage image = backdrop.grab().toImage();
        save(image, QStringLiteral("menu-disabled-slider-%1.png").arg(dark ? "dark" : "light"));
        // The left text, right of the symbol.
        int darkest = 255, lightest = 0;
        const qreal ratio = image.devicePixelRatio();
        for (int y = 14; y < 27; ++y)
            for (int x = 40; x < 70; ++x) {
                const int v = qGray(image.pixel(int(x * ratio), int(y * ratio)));
                darkest = std::min(darkest, v);
                lightest = std::max(lightest, v);
            }
        if (!dark) {
            EXPECT_GE(lightest - darkest, 100) << "text against the light fill";
        }
    }
    QApplication::setPalette(original);
}

// A 61-character name is cut with an ellipsis: every control of both sections, the mirror
// and placement choices included, stays inside the 284-point panel.
TEST(PanelScreenshots, ALongNameIsElidedAndEveryControlStaysInside)
{
    const QPalette original = QApplication::palette();
    for (bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        QApplication::setPalette(paletteFor(dark));
        sim::WorldModel world = defaultWorld();
        world.displays[1].screenName = "Studio Display of the Conference Room on the Third Floor 274K";
        ASSERT_EQ(QString::fromStdString(*world.displays[1].screenName).size(), 61);
        PanelScene s(world);
        s.expand(1);
        s.expand(2);
        s.section(1).pressSection(QuickSection::mirror);
        s.ovra().setToolsExpanded(true);
        s.settle();
        const QImage image = render(s);
        save(image, QStringLiteral("menu-long-name-%1.png").arg(dark ? "dark" : "light"));
        s.section(1).pressSection(QuickSection::move);
        s.settle();
        save(render(s), QStringLiteral("menu-long-name-placement-%1.png").arg(dark ? "dark" : "light"));
        EXPECT_LE(s.panel->list()->width(), 284);
        for (QWidget* w : s.panel->findChildren<QWidget*>()) {
            if (!w->isVisibleTo(s.panel.get()) || w->isWindow())
                continue;
            const QRect inPanel(w->mapTo(s.panel.get(), QPoint(0, 0)), w->size());
            EXPECT_GE(inPanel.left(), 0) << w->metaObject()->className() << " " << w->accessibleName().toStdString();
            EXPECT_LE(inPanel.right(), 283) << w->metaObject()->className() << " " << w->accessibleName().toStdString();
        }
        EXPECT_TRUE(s.section(2).nameLabel()->shownText().endsWith(QChar(0x2026))) << "ends in an ellipsis";
    }
    QApplication::setPalette(original);
}

} // namespace
} // namespace vantile

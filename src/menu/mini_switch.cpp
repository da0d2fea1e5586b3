/*
 * Paints a 26×15 checkable switch: a rounded track, highlight-colored when checked and tertiary
 * otherwise, with a white knob at one end. The whole switch is drawn at half opacity when
 * disabled.
 */
#include "menu/mini_switch.h"

#include "ui/button_accessibility.h"
#include "ui/style.h"

#include <QPainter>
#include <QPainterPath>

namespace vantile {

namespace {
constexpr int kWidth = 26;
constexpr int kHeight = 15;
} // namespace

MiniSwitch::MiniSwitch(QWidget* parent) : QAbstractButton(parent)
{
    setCheckable(true);
    setFixedSize(kWidth, kHeight);
    setFocusPolicy(Qt::TabFocus);
    ui::setAccessibleRole(this, ui::ButtonRole::Switch);
}

QSize MiniSwitch::sizeHint() const
{
    return {kWidth, kHeight};
}

void MiniSwitch::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        p.setOpacity(0.5);
    // The half-pixel inset keeps the antialiased edge inside the widget.
    const QRectF track(0.5, 0.5, kWidth - 1, kHeight - 1);
    QPainterPath path;
    path.addRoundedRect(track, track.height() / 2, track.height() / 2);
    const QColor on = palette().color(QPalette::Active, QPalette::Highlight);
    p.fillPath(path, isChecked() ? on : ui::labelColor(ui::Label::Tertiary, palette()));
    // The knob is 15 − 3 = 12. Checked, x = 26 − 1.5 − 12 = 12.5, so the knob spans 12.5 to 24.5.
    // That leaves the same 1.5-pixel gap as the unchecked x of 1.5.
    const qreal knob = kHeight - 3;
    const qreal x = isChecked() ? kWidth - 1.5 - knob : 1.5;
    p.setPen(QPen(QColor::fromRgbF(0, 0, 0, 0.15f), 0.5));
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(x, 1.5, knob, knob));
}

} // namespace vantile

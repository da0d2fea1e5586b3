/*
 * Paints a captioned switch: the text on the left and a 26 by 15 capsule at the trailing edge. The
 * knob sits at the right end when checked, and the capsule gets an accent outline while focused.
 * The size hint reserves room for the text, a gap and the track, and the whole rectangle is the
 * hit area.
 */
#include "settings/switch_toggle.h"

#include "settings/settings_kit.h"
#include "ui/button_accessibility.h"
#include "ui/style.h"

#include <QPainter>
#include <QPainterPath>

namespace vantile::settings {

SwitchToggle::SwitchToggle(const QString& text, QWidget* parent) : QAbstractButton(parent)
{
    setText(text);
    setCheckable(true);
    ui::setAccessibleRole(this, ui::ButtonRole::Switch);
    setFont(ui::textFont(ui::TextStyle::Caption));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize SwitchToggle::sizeHint() const
{
    // Example: a caption 100 px wide gives 134 x 18, which is the text, an 8 px gap and the 26 px
    // track. The height of 18 leaves room around the 15 px track.
    return {fontMetrics().horizontalAdvance(text()) + 8 + 26, 18};
}

void SwitchToggle::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(ui::labelColor(ui::Label::Primary, palette()));
    // The text rectangle stops 34 px short of the right edge, which is the track plus the gap, so
    // a long caption never runs under the switch.
    p.drawText(rect().adjusted(0, 0, -34, 0), Qt::AlignVCenter | Qt::AlignLeft, text());
    // The small switch at the trailing edge.
    const QRectF track(width() - 26, (height() - 15) / 2.0, 26, 15);
    QPainterPath capsule;
    capsule.addRoundedRect(track, track.height() / 2, track.height() / 2);
    p.fillPath(capsule, isChecked() ? accentColor(palette()) : ui::primaryColor(0.18, palette()));
    // The knob is 13 px across for the 15 px track, inset 1 px from one end: left + 1 when off,
    // right - 1 - 13 when on.
    const qreal knob = track.height() - 2;
    const qreal x = isChecked() ? track.right() - 1 - knob : track.left() + 1;
    p.setPen(QPen(QColor(0, 0, 0, 40), 0.5));
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(x, track.top() + 1, knob, knob));
    if (hasFocus()) {
        p.setPen(QPen(accentColor(palette()), 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawPath(capsule);
    }
}

} // namespace vantile::settings

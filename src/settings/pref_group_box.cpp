/*
 * Paints a settings group's rounded box in two passes: a faint fill of the whole rectangle, then a
 * thin outline in the primary colour.
 */
#include "settings/pref_group_box.h"

#include "ui/style.h"

#include <QPainter>
#include <QPainterPath>

namespace vantile::settings {

void PrefGroupBox::paintEvent(QPaintEvent*)
{
    constexpr qreal kRadius = 6;
    constexpr qreal kFillOpacity = 0.042;
    constexpr qreal kStrokeOpacity = 0.1;
    constexpr qreal kStrokeWidth = 0.7;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF outline = QRectF(rect());
    QPainterPath shape;
    shape.addRoundedRect(outline, kRadius, kRadius);
    p.fillPath(shape, ui::primaryColor(kFillOpacity, palette()));
    // Stroked along the inside of the outline.
    const qreal inset = kStrokeWidth / 2;
    // The path is shrunk by half the pen width and its radius by the same amount, so a 0.7 pen,
    // inset by 0.35, lies wholly inside the widget instead of being clipped at its edge.
    QPainterPath edge;
    edge.addRoundedRect(outline.adjusted(inset, inset, -inset, -inset), kRadius - inset, kRadius - inset);
    p.setPen(QPen(ui::primaryColor(kStrokeOpacity, palette()), kStrokeWidth));
    p.setBrush(Qt::NoBrush);
    p.drawPath(edge);
}

} // namespace vantile::settings

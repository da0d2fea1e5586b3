/*
 * Paints the panel background as a rounded path, filled with the palette's window colour at 96%
 * opacity and outlined with a faint one-pixel edge in the text colour.
 */
#include "app/menu_material.h"

#include "app/menu_viewport.h"

#include <QPainter>
#include <QPainterPath>

namespace vantile {

void MenuMaterial::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill = palette().color(QPalette::Window);
    fill.setAlphaF(0.96f);
    QColor edge = palette().color(QPalette::WindowText);
    edge.setAlphaF(0.18f);
    QPainterPath path;
    // The half-pixel inset keeps the one-pixel stroke on whole pixels and inside the widget.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), MenuViewport::kCornerRadius,
                        MenuViewport::kCornerRadius);
    p.fillPath(path, fill);
    p.setPen(QPen(edge, 1));
    p.drawPath(path);
}

} // namespace vantile

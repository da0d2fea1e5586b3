/*
 * Decides whether a widget shows a keyboard focus ring and strokes that ring as a rounded outline.
 */
#include "ui/focus_ring.h"

#include <QPainter>
#include <QPainterPath>
#include <QWidget>

#include <algorithm>

namespace vantile::ui {

namespace {
constexpr qreal kRingWidth = 2;
} // namespace

bool showsFocusRing(const QWidget& widget)
{
    return widget.hasFocus() && widget.window()->testAttribute(Qt::WA_KeyboardFocusChange);
}

void drawFocusRing(QPainter& painter, const QRectF& rect, qreal radius, const QColor& color)
{
    // Insets by half the 2-pixel pen so the stroke stays inside rect. Example: radius 6 becomes 5
    // on the path, and small radii clamp at zero.
    const qreal half = kRingWidth / 2;
    const QRectF inside = rect.adjusted(half, half, -half, -half);
    const qreal r = std::max(radius - half, 0.0);
    QPainterPath path;
    path.addRoundedRect(inside, r, r);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color, kRingWidth));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
    painter.restore();
}

} // namespace vantile::ui

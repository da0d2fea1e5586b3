#pragma once

#include <QColor>
#include <QRectF>

class QPainter;
class QWidget;

namespace vantile::ui {

// Whether the widget shows that it has the keyboard focus: it has it and its window has seen
// the keyboard move the focus, as Qt's own styles decide; a pointer press alone shows no ring.
bool showsFocusRing(const QWidget& widget);

// Strokes the ring just inside the rounded rectangle.
void drawFocusRing(QPainter& painter, const QRectF& rect, qreal radius, const QColor& color);

} // namespace vantile::ui

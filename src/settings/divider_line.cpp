/*
 * Paints a one-pixel separator: the constructor pins the thin side to one pixel and lets the other
 * side stretch, and every paint fills the whole widget with a faint primary color.
 */
#include "settings/divider_line.h"

#include "ui/style.h"

#include <QPainter>

namespace vantile::settings {

DividerLine::DividerLine(Qt::Orientation orientation, QWidget* parent) : QWidget(parent), orientation_(orientation)
{
    if (orientation == Qt::Horizontal) {
        setFixedHeight(1);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    } else {
        setFixedWidth(1);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    }
}

void DividerLine::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), ui::primaryColor(0.12, palette()));
}

} // namespace vantile::settings

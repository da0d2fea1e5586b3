/*
 * Paints a rounded rectangle of radius 6 filled with the primary colour at three quarters of the
 * quaternary label opacity.
 */
#include "menu/tools_header.h"

#include "ui/style.h"

#include <QPainter>
#include <QPainterPath>

namespace vantile {

void ToolsHeader::paintBackground(QPainter& p)
{
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 6, 6);
    p.fillPath(path, ui::primaryColor(ui::labelOpacity(ui::Label::Quaternary) * 0.75, palette()));
}

} // namespace vantile

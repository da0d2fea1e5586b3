/*
 * Fills the widget's rectangle with a rounded shape in the palette text colour at a set opacity.
 * messagePage makes a centred plain-text label that serves as a message page.
 */
#include "ui/rounded_fill.h"

#include "ui/style.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>

namespace vantile::ui {

RoundedFill::RoundedFill(QWidget* parent, qreal opacity, qreal radius)
    : QWidget(parent)
    , opacity_(opacity)
    , radius_(radius)
{
}

void RoundedFill::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), radius_, radius_);
    p.fillPath(path, primaryColor(opacity_, palette()));
}

QLabel* messagePage(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    // Plain text, so the message is never read as markup.
    label->setTextFormat(Qt::PlainText);
    label->setFont(systemFont(13));
    label->setAlignment(Qt::AlignCenter);
    label->setContentsMargins(16, 16, 16, 16);
    return label;
}

} // namespace vantile::ui

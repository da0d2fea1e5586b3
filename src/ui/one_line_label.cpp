/*
 * Paints its text on a single line, eliding it to the widget's width. The setters repaint, and
 * setText also updates the geometry, since only the text changes the size hint. The height is
 * fixed at the font's line height.
 */
#include "ui/one_line_label.h"

#include "ui/style.h"

#include <QPainter>

#include <cmath>

namespace vantile::ui {

OneLineLabel::OneLineLabel(const QString& text, QWidget* parent) : QWidget(parent), text_(text)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void OneLineLabel::setText(const QString& text)
{
    // The same text needs no relayout.
    if (text_ == text)
        return;
    text_ = text;
    updateGeometry();
    update();
}

void OneLineLabel::setColor(std::optional<QColor> color)
{
    color_ = std::move(color);
    update();
}

void OneLineLabel::setElideMode(Qt::TextElideMode mode)
{
    elide_ = mode;
    update();
}

void OneLineLabel::setAlignment(Qt::Alignment alignment)
{
    alignment_ = alignment;
    update();
}

QString OneLineLabel::shownText() const
{
    QString line = text_;
    // Newlines become spaces before eliding, so text of many lines still draws on one.
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return fontMetrics().elidedText(line, elide_, width());
}

QSize OneLineLabel::sizeHint() const
{
    // Rounded up with a pixel to spare: at exactly its rounded advance a text may be elided.
    const qreal advance = QFontMetricsF(font()).horizontalAdvance(text_);
    // Example: an advance of 42.3 rounds up to 43 and gives a width of 44.
    return {int(std::ceil(advance)) + 1, fontMetrics().height()};
}

QSize OneLineLabel::minimumSizeHint() const
{
    // The width may shrink to zero, and the text is then elided.
    return {0, fontMetrics().height()};
}

void OneLineLabel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // Without a set colour, the palette's window text colour is used.
    p.setPen(color_ ? *color_ : palette().color(QPalette::WindowText));
    p.drawText(rect(), Qt::AlignVCenter | alignment_, shownText());
}

} // namespace vantile::ui

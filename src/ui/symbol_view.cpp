#include "ui/symbol_view.h"

#include "ui/symbols.h"
#include "ui/style.h"

#include <QPainter>

#include <cmath>

namespace vantile::ui {

SymbolView::SymbolView(const QString& symbol, QWidget* parent) : QWidget(parent), symbol_(symbol) { }

void SymbolView::setSymbol(const QString& symbol)
{
    if (symbol_ == symbol)
        return;
    symbol_ = symbol;
    update();
}

void SymbolView::setSymbolSize(int pixels)
{
    symbolSize_ = pixels;
    updateGeometry();
    update();
}

void SymbolView::setTint(std::optional<QColor> tint)
{
    tint_ = std::move(tint);
    update();
}

void SymbolView::setCircle(std::optional<QColor> fill)
{
    circle_ = std::move(fill);
    update();
}

QSize SymbolView::sizeHint() const
{
    return {symbolSize_, symbolSize_};
}

void SymbolView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (circle_) {
        const qreal d = std::min(width(), height());
        p.setPen(Qt::NoPen);
        p.setBrush(*circle_);
        p.drawEllipse(QRectF((width() - d) / 2, (height() - d) / 2, d, d));
    }
    if (symbol_.isEmpty())
        return;
    const QColor tint = tint_ ? *tint_ : labelColor(Label::Primary, palette());
    const QPixmap pm = Symbols::pixmap(symbol_, QSize(symbolSize_, symbolSize_), tint, devicePixelRatioF());
    p.drawPixmap(QPointF((width() - symbolSize_) / 2.0, (height() - symbolSize_) / 2.0), pm);
}

OneLineLabel::OneLineLabel(const QString& text, QWidget* parent) : QWidget(parent), text_(text)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void OneLineLabel::setText(const QString& text)
{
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
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return fontMetrics().elidedText(line, elide_, width());
}

QSize OneLineLabel::sizeHint() const
{
    // Rounded up with a pixel to spare: at exactly its rounded advance a text may be elided.
    const qreal advance = QFontMetricsF(font()).horizontalAdvance(text_);
    return {int(std::ceil(advance)) + 1, fontMetrics().height()};
}

QSize OneLineLabel::minimumSizeHint() const
{
    return {0, fontMetrics().height()};
}

void OneLineLabel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setPen(color_ ? *color_ : palette().color(QPalette::WindowText));
    p.drawText(rect(), Qt::AlignVCenter | alignment_, shownText());
}

} // namespace vantile::ui

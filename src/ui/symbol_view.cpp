/*
 * Paints an optional filled circle and a symbol centred in the widget. The symbol comes from
 * Symbols::pixmap at the set size and tint and at the widget's device pixel ratio. With no tint
 * set, it uses the primary label colour.
 */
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
    // The size drives sizeHint, so the geometry is updated too.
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
        // The circle's diameter is the shorter side. Example: 40x24 gives a circle 24 across at x
        // 8.
        const qreal d = std::min(width(), height());
        p.setPen(Qt::NoPen);
        p.setBrush(*circle_);
        p.drawEllipse(QRectF((width() - d) / 2, (height() - d) / 2, d, d));
    }
    // With an empty symbol, only the circle draws.
    if (symbol_.isEmpty())
        return;
    const QColor tint = tint_ ? *tint_ : labelColor(Label::Primary, palette());
    const QPixmap pm = Symbols::pixmap(symbol_, QSize(symbolSize_, symbolSize_), tint, devicePixelRatioF());
    // Centred by the symbol size rather than the pixmap's own size.
    p.drawPixmap(QPointF((width() - symbolSize_) / 2.0, (height() - symbolSize_) / 2.0), pm);
}

} // namespace vantile::ui

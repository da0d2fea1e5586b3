/*
 * A Qt icon engine that rasterises one SVG in a tint each time it is drawn, so the icon is never
 * scaled up from a stored bitmap. paint and pixmap both go through scaledPixmap, which resolves
 * the tint, fades the disabled mode and calls renderSymbol.
 */
#include "ui/tinted_engine.h"

#include "ui/symbol_drawing.h"

#include <QPaintDevice>
#include <QPainter>

#include <utility>

namespace vantile::ui {

TintedEngine::TintedEngine(QString file, QColor tint) : file_(std::move(file)), tint_(std::move(tint)) { }

void TintedEngine::paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state)
{
    // A 16×16 rect on a ratio-2 screen is rendered at 32×32 pixels.
    const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    painter->drawPixmap(rect, scaledPixmap(rect.size(), mode, state, dpr));
}

QPixmap TintedEngine::pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state)
{
    return scaledPixmap(size, mode, state, 1);
}

QPixmap TintedEngine::scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State, qreal scale)
{
    QColor colour = effectiveTint(tint_);
    // Full opacity becomes 0.35.
    if (mode == QIcon::Disabled)
        colour.setAlphaF(colour.alphaF() * 0.35f);
    return renderSymbol(file_, size, colour, scale);
}

QSize TintedEngine::actualSize(const QSize& size, QIcon::Mode, QIcon::State)
{
    return size;
}

QIconEngine* TintedEngine::clone() const
{
    return new TintedEngine(file_, tint_);
}

QString TintedEngine::key() const
{
    return QStringLiteral("vantile-tinted");
}

bool TintedEngine::isNull()
{
    return file_.isEmpty();
}

} // namespace vantile::ui

/*
 * Paints one tile of the miniature as a button. setTile snaps the widget to whole pixels that
 * cover the tile and keeps the fractional rectangle inside it in drawn_. paintEvent then draws
 * only within drawn_: a rounded fill in the accent colour, stronger for the main display, a white
 * cap when the tile has a cap width, and the tile's symbol in the centre.
 */
#include "settings/arrangement_tile_button.h"

#include "settings/settings_kit.h"
#include "ui/symbols.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace vantile::settings {
namespace {

constexpr qreal kTileRadius = 5;
constexpr qreal kMainOpacity = 0.82;
constexpr qreal kOtherOpacity = 0.5;
constexpr qreal kCapHeight = 3;
constexpr qreal kCapTop = 4;
constexpr qreal kCapOpacity = 0.9;
constexpr int kSymbolSize = 16;

} // namespace

ArrangementTileButton::ArrangementTileButton(QWidget* parent) : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    // With TabFocus, the keyboard can reach the tile, but a mouse click does not move focus to it.
    setFocusPolicy(Qt::TabFocus);
}

void ArrangementTileButton::setTile(const ArrangementTile& tile)
{
    tile_ = tile;
    const QRect whole(int(std::floor(tile.x)), int(std::floor(tile.y)), 0, 0);
    const int right = int(std::ceil(tile.x + tile.width));
    const int bottom = int(std::ceil(tile.y + tile.height));
    // Flooring the left and top and taking the ceiling of the right and bottom makes the widget
    // cover the whole tile, and QRect's bottom-right corner is inclusive, hence the −1. For x =
    // 10.4 and width 20, the widget spans pixels 10 to 30 and drawn_ starts at 0.4.
    setGeometry(QRect(whole.topLeft(), QPoint(right - 1, bottom - 1)));
    drawn_ = QRectF(tile.x - whole.x(), tile.y - whole.y(), tile.width, tile.height);
    update();
}

void ArrangementTileButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill = accentColor(palette());
    fill.setAlphaF(float(tile_.isMain ? kMainOpacity : kOtherOpacity));
    QPainterPath shape;
    shape.addRoundedRect(drawn_, kTileRadius, kTileRadius);
    p.fillPath(shape, fill);
    if (tile_.capWidth) {
        const qreal w = *tile_.capWidth;
        // The cap is centred horizontally and sits 4 points below the tile's top edge.
        const QRectF cap(drawn_.center().x() - w / 2, drawn_.top() + kCapTop, w, kCapHeight);
        QPainterPath capsule;
        capsule.addRoundedRect(cap, kCapHeight / 2, kCapHeight / 2);
        QColor white(Qt::white);
        white.setAlphaF(float(kCapOpacity));
        p.fillPath(capsule, white);
    }
    // The symbol is at most 16 pixels, at most 2 less than the tile height, and never below 1: a
    // tile 10 high gets an 8-pixel symbol.
    const int size = std::max(1, std::min(kSymbolSize, int(drawn_.height()) - 2));
    const QPixmap symbol = ui::Symbols::pixmap(tile_.symbol, QSize(size, size), Qt::white, devicePixelRatioF());
    p.drawPixmap(QPointF(drawn_.center().x() - size / 2.0, drawn_.center().y() - size / 2.0), symbol);
}

} // namespace vantile::settings

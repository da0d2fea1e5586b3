#include "settings/arrangement_view.h"

#include "settings/settings_kit.h"
#include "state/ovra_state.h"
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
    setFocusPolicy(Qt::TabFocus);
}

void ArrangementTileButton::setTile(const ArrangementTile& tile)
{
    tile_ = tile;
    const QRect whole(int(std::floor(tile.x)), int(std::floor(tile.y)), 0, 0);
    const int right = int(std::ceil(tile.x + tile.width));
    const int bottom = int(std::ceil(tile.y + tile.height));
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
        const QRectF cap(drawn_.center().x() - w / 2, drawn_.top() + kCapTop, w, kCapHeight);
        QPainterPath capsule;
        capsule.addRoundedRect(cap, kCapHeight / 2, kCapHeight / 2);
        QColor white(Qt::white);
        white.setAlphaF(float(kCapOpacity));
        p.fillPath(capsule, white);
    }
    const int size = std::max(1, std::min(kSymbolSize, int(drawn_.height()) - 2));
    const QPixmap symbol = ui::Symbols::pixmap(tile_.symbol, QSize(size, size), Qt::white, devicePixelRatioF());
    p.drawPixmap(QPointF(drawn_.center().x() - size / 2.0, drawn_.center().y() - size / 2.0), symbol);
}

ArrangementView::ArrangementView(OvraState& ovra, QWidget* parent) : QWidget(parent), ovra_(&ovra) { }

ArrangementTileButton* ArrangementView::tileFor(DisplayID id) const
{
    auto it = tiles_.find(id);
    return it == tiles_.end() ? nullptr : it->second.data();
}

void ArrangementView::refresh()
{
    layoutTiles();
}

void ArrangementView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutTiles();
}

void ArrangementView::layoutTiles()
{
    if (!ovra_)
        return;
    const DisplayFacts& facts = ovra_->facts();
    arrangement_ = arrangeTiles(ovra_->displays(), width(), height(), [&facts](DisplayID id) { return facts.bounds(id); });

    std::map<DisplayID, QPointer<ArrangementTileButton>> kept;
    for (const ArrangementTile& tile : arrangement_.tiles) {
        QPointer<ArrangementTileButton> button;
        if (auto it = tiles_.find(tile.id); it != tiles_.end() && it->second) {
            button = it->second;
            tiles_.erase(it);
        } else {
            button = new ArrangementTileButton(this);
            const DisplayID id = tile.id;
            QPointer<OvraState> ovra = ovra_;
            connect(button, &QAbstractButton::clicked, this, [ovra, id] {
                if (!ovra)
                    return;
                for (const OvraDisplay& d : ovra->displays())
                    if (d.id == id) {
                        ovra->setSettingsTarget(d.key);
                        return;
                    }
            });
        }
        button->setTile(tile);
        for (const OvraDisplay& d : ovra_->displays())
            if (d.id == tile.id) {
                button->setToolTip(plainToolTip(d.name));
                button->setAccessibleName(d.name);
            }
        button->show();
        kept[tile.id] = button;
    }
    // Tiles of displays no longer shown go once the current event is done.
    for (auto& [id, button] : tiles_)
        if (button) {
            button->hide();
            button->deleteLater();
        }
    tiles_ = std::move(kept);
}

} // namespace vantile::settings

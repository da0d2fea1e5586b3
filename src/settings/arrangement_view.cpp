/*
 * Keeps one tile button per shown display, keyed by display id, and lays them out again on every
 * refresh or resize. Buttons that already exist are reused, so their click connections survive. A
 * new button gets a handler that makes its display the settings target, and buttons whose displays
 * are no longer shown are hidden and deleted later.
 */
#include "settings/arrangement_view.h"

#include "settings/settings_kit.h"
#include "state/ovra_state.h"
#include "ui/symbols.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace vantile::settings {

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
    // ovra_ is a guarded pointer, so once the state object is gone, layout stops.
    if (!ovra_)
        return;
    const DisplayFacts& facts = ovra_->facts();
    arrangement_ = arrangeTiles(ovra_->displays(), width(), height(), [&facts](DisplayID id) { return facts.bounds(id); });

    std::map<DisplayID, QPointer<ArrangementTileButton>> kept;
    for (const ArrangementTile& tile : arrangement_.tiles) {
        QPointer<ArrangementTileButton> button;
        // If a button was destroyed elsewhere, its null entry is not reused, and a fresh button is
        // made instead.
        if (auto it = tiles_.find(tile.id); it != tiles_.end() && it->second) {
            button = it->second;
            // Erasing each entry that is taken leaves in tiles_ only the buttons that are no
            // longer needed, which the loop at the end removes.
            tiles_.erase(it);
        } else {
            button = new ArrangementTileButton(this);
            const DisplayID id = tile.id;
            QPointer<OvraState> ovra = ovra_;
            // The handler captures the id and a guarded pointer rather than the display. It looks
            // the display up at click time and uses the key it has then; an id that is no longer
            // listed does nothing.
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
        // Tool tip and accessible name are set again on every layout, so a renamed display shows
        // its new name.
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

#pragma once

#include "settings/arrangement.h"

#include <QAbstractButton>
#include <QRectF>

namespace vantile::settings {

// One display of the miniature; a press selects the display's page.
class ArrangementTileButton final : public QAbstractButton {
    Q_OBJECT

public:
    explicit ArrangementTileButton(QWidget* parent = nullptr);

    const ArrangementTile& tile() const { return tile_; }
    void setTile(const ArrangementTile& tile);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ArrangementTile tile_;
    // Where the tile lies inside the widget, whose geometry is whole pixels.
    QRectF drawn_;
};

} // namespace vantile::settings

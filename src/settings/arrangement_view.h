#pragma once

#include "display/model.h"
#include "settings/arrangement.h"
#include "settings/arrangement_tile_button.h"

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

#include <map>

namespace vantile {
class OvraState;
}

namespace vantile::settings {

// The clickable miniature of the display arrangement on the overview. It only selects
// displays; its geometry is computed again from the live bounds whenever it is updated or
// resized.
class ArrangementView final : public QWidget {
    Q_OBJECT

public:
    explicit ArrangementView(OvraState& ovra, QWidget* parent = nullptr);

    // Takes the listed displays as they are now.
    void refresh();

    const Arrangement& arrangement() const { return arrangement_; }
    ArrangementTileButton* tileFor(DisplayID id) const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutTiles();

    QPointer<OvraState> ovra_;
    Arrangement arrangement_;
    std::map<DisplayID, QPointer<ArrangementTileButton>> tiles_;
};

} // namespace vantile::settings

#pragma once

#include <QColor>
#include <QPixmap>
#include <QSize>
#include <QString>

namespace vantile::ui {

// The colour a symbol is drawn in: the tint, or the palette's text colour when it is invalid.
QColor effectiveTint(const QColor& tint);

// The symbol image `file` drawn in `tint` into a square of `size` at `dpr`; a null pixmap for an
// empty file or size, or an image that cannot be read. Views repaint their symbols often (a
// slider on every step of a drag) in a handful of sizes and colours: each is read and drawn once.
// Main thread only, as pixmaps are.
QPixmap renderSymbol(const QString& file, QSize size, const QColor& tint, qreal dpr);

} // namespace vantile::ui

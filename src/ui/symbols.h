#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QSize>
#include <QString>
#include <QStringList>

namespace vantile::ui {

// The symbol images the views name. Each name maps to an icon of the Adwaita theme or to an
// image of our own; either is a one-colour drawing that is tinted when it is drawn.
class Symbols {
public:
    // Every symbol name the views use.
    static QStringList names();
    static bool has(const QString& name);

    // A null icon for an unknown name. An invalid tint draws in the palette's text colour.
    static QIcon icon(const QString& name, const QColor& tint = QColor());
    static QPixmap pixmap(const QString& name, QSize size, const QColor& tint = QColor(), qreal devicePixelRatio = 1);

    // The application's own images (the status item's template image); a template image is
    // drawn in the tint.
    static QString imagePath(const QString& name);
    static QIcon image(const QString& name, const QColor& tint = QColor());

    // The application's icon in its own colours.
    static QPixmap applicationIcon(QSize size, qreal devicePixelRatio = 1);
    static QIcon applicationIcon();
};

} // namespace vantile::ui

#pragma once

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QString>

namespace vantile {

// The status item's template image as the tray shows it. The tray's own colours are not known
// to the application: the drawing takes the foreground given inside a halo of the opposite
// lightness, so that it reads on a light bar and on a dark one alike.
class TrayIconImage {
public:
    // The drawing at side × side pixels, with or without its halo.
    static QImage render(const QString& svgPath, int side, const QColor& foreground, bool halo = true);
    static QIcon icon(const QString& svgPath, const QColor& foreground);
    // Black or white, whichever stands apart from the colour.
    static QColor haloFor(const QColor& foreground);
};

} // namespace vantile

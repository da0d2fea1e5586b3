/*
 * Turns an SVG file into a tinted pixmap. draw renders the SVG centred and in proportion into a
 * transparent image at device pixels. It then fills the image with the tint in SourceIn mode, so
 * only the shape's coverage keeps the colour. renderSymbol keeps the results in a process-wide
 * hash keyed by file, size, tint and ratio, and clears it all at 512 entries.
 */
#include "ui/symbol_drawing.h"

#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QSvgRenderer>

#include <utility>

namespace vantile::ui {
namespace {

QPixmap draw(const QString& file, QSize size, const QColor& tint, qreal dpr)
{
    QSvgRenderer renderer(file);
    if (!renderer.isValid())
        return {};
    // Example: 16x16 at a ratio of 2 gives a 32x32 image.
    QImage image(size * dpr, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        // Keep the drawing's proportions inside the requested square.
        QSizeF drawn = QSizeF(renderer.defaultSize()).scaled(QSizeF(image.size()), Qt::KeepAspectRatio);
        // Example: a 24x12 drawing in a 32 square scales to 32x16 and sits at y 8.
        QRectF target(QPointF((image.width() - drawn.width()) / 2, (image.height() - drawn.height()) / 2), drawn);
        renderer.render(&p, target);
        // The drawing gives the shape; the tint gives the colour.
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(image.rect(), tint);
    }
    QPixmap pixmap = QPixmap::fromImage(std::move(image));
    // The ratio makes the pixmap paint at its logical size.
    pixmap.setDevicePixelRatio(dpr);
    return pixmap;
}

} // namespace

QColor effectiveTint(const QColor& tint)
{
    if (tint.isValid())
        return tint;
    return QGuiApplication::palette().color(QPalette::WindowText);
}

QPixmap renderSymbol(const QString& file, QSize size, const QColor& tint, qreal dpr)
{
    if (file.isEmpty() || size.isEmpty())
        return {};
    // A few dozen symbols in a few sizes and tints; a runaway caller cannot grow it for ever.
    constexpr qsizetype kMostKept = 512;
    static QHash<QString, QPixmap> drawn;
    // The tint enters as hex of its 64-bit RGBA, so colours that differ only in alpha get separate
    // entries.
    const QString key = QStringLiteral("%1|%2x%3|%4|%5")
                            .arg(file)
                            .arg(size.width())
                            .arg(size.height())
                            .arg(quint64(tint.rgba64()), 16, 16)
                            .arg(dpr);
    if (const auto found = drawn.constFind(key); found != drawn.constEnd())
        return *found;
    if (drawn.size() >= kMostKept)
        drawn.clear();
    const QPixmap pixmap = draw(file, size, tint, dpr);
    // A failed draw caches its null pixmap too, so an unreadable file is not read again for that
    // key.
    drawn.insert(key, pixmap);
    return pixmap;
}

} // namespace vantile::ui

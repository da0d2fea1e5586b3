#include "app/desktop/tray_icon_image.h"

#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

#include <algorithm>
#include <cmath>

namespace vantile {
namespace {

// The halo's opacity: the tray's own colour still shows a little through it.
constexpr double kHaloOpacity = 0.85;
// The sizes trays ask for; each gets its own drawing rather than a scaled one.
constexpr int kSides[] = {16, 22, 24, 32, 48, 64};

QImage drawing(const QString& svgPath, int side, const QColor& colour)
{
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QSvgRenderer renderer(svgPath);
    if (!renderer.isValid())
        return image;
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    renderer.render(&p, QRectF(0, 0, side, side));
    // The drawing gives the shape; the colour is ours.
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(image.rect(), colour);
    return image;
}

// The shape grown by the radius, in the colour: the largest coverage within reach of each pixel.
QImage grown(const QImage& shape, int radius, const QColor& colour)
{
    const int side = shape.width();
    QImage out(side, side, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            int cover = 0;
            for (int dy = -radius; dy <= radius; ++dy)
                for (int dx = -radius; dx <= radius; ++dx) {
                    const int sx = x + dx, sy = y + dy;
                    if (sx < 0 || sy < 0 || sx >= side || sy >= side || dx * dx + dy * dy > radius * radius + radius)
                        continue;
                    cover = std::max(cover, qAlpha(shape.pixel(sx, sy)));
                }
            QColor c = colour;
            c.setAlphaF(float(cover / 255.0 * kHaloOpacity));
            out.setPixelColor(x, y, c);
        }
    return out;
}

} // namespace

QColor TrayIconImage::haloFor(const QColor& foreground)
{
    return foreground.lightnessF() >= 0.5 ? QColor(Qt::black) : QColor(Qt::white);
}

QImage TrayIconImage::render(const QString& svgPath, int side, const QColor& foreground, bool halo)
{
    QImage glyph = drawing(svgPath, side, foreground);
    if (!halo)
        return glyph;
    QImage image = grown(glyph, std::max(1, int(std::lround(side / 22.0))), haloFor(foreground));
    QPainter p(&image);
    p.drawImage(0, 0, glyph);
    p.end();
    return image;
}

QIcon TrayIconImage::icon(const QString& svgPath, const QColor& foreground)
{
    QIcon icon;
    for (int side : kSides)
        icon.addPixmap(QPixmap::fromImage(render(svgPath, side, foreground)));
    return icon;
}

} // namespace vantile

/*
 * Maps symbol names to SVG files and turns those files into tinted icons and pixmaps. A fixed
 * table pairs each name with either an Adwaita theme icon, found under the generic data locations,
 * or an image built into the resource bundle. symbolFile builds the name-to-path hash once, on
 * first use, and every name lookup goes through it. icon() and image() wrap a path in a
 * TintedEngine so the tint is applied at whatever size is asked for, while pixmap() renders
 * straight away through renderSymbol. The embedded resources are registered before any resource
 * path is looked up, because both symbolFile and imagePath call initResources first.
 */
#include "ui/symbols.h"

#include "ui/symbol_drawing.h"
#include "ui/tinted_engine.h"

#include <QFile>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QStandardPaths>
#include <QSvgRenderer>

#include <memory>

// The images live in a static library, so they are registered by hand (outside any namespace).
static void initResources()
{
    // The initializer of a function-local static runs only once, even when the first calls come
    // from several threads at the same time, so the resources are registered a single time.
    static const bool done = [] {
        Q_INIT_RESOURCE(vantile_ui_images);
        return true;
    }();
    (void)done;
}

namespace vantile::ui {
namespace {

// A symbol drawn by Adwaita (its folder and icon name) or by one of our own images.
struct Entry {
    // The key the views ask for, for example "checkmark".
    const char* name;
    const char* adwaita; // "context/icon-name", or nullptr for our own image
};

// Chevrons are our own open strokes: the theme's pan arrows are small filled triangles.
constexpr Entry kSymbols[] = {
    {"arrow.clockwise", "actions/view-refresh-symbolic"},
    {"checkmark", "actions/object-select-symbolic"},
    {"checkmark.circle.fill", nullptr},
    {"chevron.compact.down", nullptr},
    {"chevron.compact.up", nullptr},
    {"chevron.down", nullptr},
    {"chevron.right", nullptr},
    {"chevron.up", nullptr},
    {"circle", nullptr},
    {"circle.grid.cross", nullptr},
    {"circle.lefthalf.filled", nullptr},
    {"display", "devices/video-display-symbolic"},
    {"display.2", "devices/video-joined-displays-symbolic"},
    {"ellipsis", "actions/view-more-horizontal-symbolic"},
    {"ellipsis.circle", nullptr},
    {"ellipsis.circle.fill", nullptr},
    {"exclamationmark.triangle", "status/dialog-warning-symbolic"},
    {"gearshape", "emblems/emblem-system-symbolic"},
    {"info.circle", nullptr},
    {"keyboard", "devices/input-keyboard-symbolic"},
    {"laptopcomputer", nullptr},
    {"line.3.horizontal.decrease.circle", nullptr},
    {"list.bullet.circle.fill", "actions/view-list-bullet-symbolic"},
    {"m.circle", nullptr},
    {"m.circle.fill", nullptr},
    {"macwindow", nullptr},
    {"macwindow.on.rectangle", nullptr},
    {"magnifyingglass", "actions/system-search-symbolic"},
    {"menubar.rectangle", "ui/focus-top-bar-symbolic"},
    {"minus.circle", nullptr},
    {"pip", nullptr},
    {"plus.rectangle.on.rectangle", nullptr},
    {"rectangle.connected.to.line.below", nullptr},
    {"rectangle.on.rectangle", nullptr},
    {"rotate.right", "actions/object-rotate-right-symbolic"},
    {"slider.horizontal.3", nullptr},
    {"sparkle", nullptr},
    {"sparkles", nullptr},
    {"speaker.wave.2", "status/audio-volume-medium-symbolic"},
    {"square.grid.2x2", "actions/view-grid-symbolic"},
    {"star", nullptr},
    {"star.fill", "status/starred-symbolic"},
    {"stop.circle", nullptr},
    {"sun.max", "status/display-brightness-symbolic"},
    {"sun.max.fill", "status/weather-clear-symbolic"},
    {"switch.2", nullptr},
    {"tag", nullptr},
    {"thermometer.medium", nullptr},
    {"trash", "places/user-trash-symbolic"},
    {"wave.3.right", nullptr},
    {"xmark", "ui/window-close-symbolic"},
    {"xmark.circle.fill", nullptr},
};

// The image file of a symbol, or an empty string.
QString symbolFile(const QString& name)
{
    initResources();
    // Built once, so the theme's files are located only on the first call. "trash" becomes
    // icons/Adwaita/scalable/places/user-trash-symbolic.svg, searched in each generic data
    // directory; when no directory has it, locate returns an empty string and has() then rejects
    // that name.
    static const QHash<QString, QString> files = [] {
        QHash<QString, QString> map;
        for (const Entry& e : kSymbols) {
            QString file;
            if (e.adwaita)
                file = QStandardPaths::locate(QStandardPaths::GenericDataLocation,
                                              QStringLiteral("icons/Adwaita/scalable/%1.svg").arg(QLatin1String(e.adwaita)));
            else
                file = QStringLiteral(":/vantile/symbols/%1.svg").arg(QLatin1String(e.name));
            // An own image's path is stored without checking that the resource exists; "circle"
            // maps to ":/vantile/symbols/circle.svg".
            map.insert(QLatin1String(e.name), file);
        }
        return map;
    }();
    // An unknown name gives an empty string, the same answer as a theme icon that is not
    // installed.
    return files.value(name);
}

} // namespace

// The names come in table order and include any whose theme file was not found, so has() can
// reject a name listed here.
QStringList Symbols::names()
{
    QStringList list;
    for (const Entry& e : kSymbols)
        list << QLatin1String(e.name);
    return list;
}

bool Symbols::has(const QString& name)
{
    return !symbolFile(name).isEmpty();
}

// The tint is stored as given; an invalid tint is resolved to the palette colour by the engine
// each time it paints. The QIcon owns the engine.
QIcon Symbols::icon(const QString& name, const QColor& tint)
{
    QString file = symbolFile(name);
    if (file.isEmpty())
        return {};
    return QIcon(new TintedEngine(file, tint));
}

// There is no empty-path check here, so for an unknown name the result is whatever renderSymbol
// makes of an empty path. The tint is resolved once, at call time.
QPixmap Symbols::pixmap(const QString& name, QSize size, const QColor& tint, qreal devicePixelRatio)
{
    return renderSymbol(symbolFile(name), size, effectiveTint(tint), devicePixelRatio);
}

QIcon Symbols::image(const QString& name, const QColor& tint)
{
    const QString path = imagePath(name);
    if (path.isEmpty())
        return {};
    return QIcon(new TintedEngine(path, tint));
}

// Draws at physical pixels: a 32×32 request at ratio 2 renders a 64×64 image, and the pixmap's
// ratio makes it lay out as 32×32 again. An invalid SVG or an empty size gives a null pixmap.
QPixmap Symbols::applicationIcon(QSize size, qreal devicePixelRatio)
{
    QSvgRenderer renderer(imagePath(QStringLiteral("VantileIcon")));
    if (!renderer.isValid() || size.isEmpty())
        return {};
    QImage image(size * devicePixelRatio, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        // The drawing is stretched over the whole image whatever the SVG's aspect ratio.
        renderer.render(&p, QRectF(QPointF(0, 0), QSizeF(image.size())));
    }
    QPixmap pixmap = QPixmap::fromImage(std::move(image));
    pixmap.setDevicePixelRatio(devicePixelRatio);
    return pixmap;
}

QIcon Symbols::applicationIcon()
{
    QIcon icon;
    // Seven square sizes at ratio 1; the icon picks the closest one when it is drawn.
    for (int side : {16, 22, 32, 48, 64, 128, 256})
        icon.addPixmap(applicationIcon(QSize(side, side)));
    return icon;
}

QString Symbols::imagePath(const QString& name)
{
    initResources();
    // For example "VantileIcon" becomes ":/vantile/VantileIcon.svg", and the result is empty when
    // no such resource exists.
    QString path = QStringLiteral(":/vantile/%1.svg").arg(name);
    return QFile::exists(path) ? path : QString();
}

} // namespace vantile::ui

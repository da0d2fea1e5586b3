/*
 * Derives the views' fonts from the system's general font at a pixel size and weight. Label
 * colours are the palette's window text colour with an alpha for each level.
 */
#include "ui/style.h"

#include <QFontDatabase>
#include <QGuiApplication>

namespace vantile::ui {

QFont systemFont(qreal pixelSize, QFont::Weight weight)
{
    QFont f = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    // The pixel size is rounded, so 12.6 becomes 13.
    f.setPixelSize(qRound(pixelSize));
    f.setWeight(weight);
    return f;
}

QFont monospacedDigitFont(qreal pixelSize, QFont::Weight weight)
{
    // The system fonts here draw their digits at one width already.
    return systemFont(pixelSize, weight);
}

QFont textFont(TextStyle style)
{
    switch (style) {
    case TextStyle::Body:
        return systemFont(13);
    case TextStyle::Headline:
        return systemFont(13, QFont::Bold);
    case TextStyle::Caption:
        return systemFont(10);
    // Caption2 is the same font as Caption here.
    case TextStyle::Caption2:
        return systemFont(10);
    case TextStyle::Title2:
        return systemFont(17);
    }
    return systemFont(13);
}

qreal labelOpacity(Label level)
{
    switch (level) {
    case Label::Primary:
        return 0.85;
    case Label::Secondary:
        return 0.5;
    case Label::Tertiary:
        return 0.26;
    case Label::Quaternary:
        return 0.1;
    }
    // A value outside the enum gets full opacity.
    return 1;
}

QColor primaryColor(qreal opacity, const QPalette& palette)
{
    QColor c = palette.color(QPalette::WindowText);
    // The palette colour's alpha is replaced, not multiplied. Example: Secondary gives the text
    // colour at alpha 0.5.
    c.setAlphaF(float(opacity));
    return c;
}

QColor labelColor(Label level, const QPalette& palette)
{
    return primaryColor(labelOpacity(level), palette);
}

QColor labelColor(Label level)
{
    return labelColor(level, QGuiApplication::palette());
}

} // namespace vantile::ui

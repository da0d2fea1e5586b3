#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>

namespace vantile::ui {

// Sizes in the views are logical pixels: a font of size 13 is 13 pixels high.
QFont systemFont(qreal pixelSize, QFont::Weight weight = QFont::Normal);
// The same size with digits of equal width.
QFont monospacedDigitFont(qreal pixelSize, QFont::Weight weight = QFont::Normal);

enum class TextStyle { Body, Headline, Caption, Caption2, Title2 };
QFont textFont(TextStyle style);

// Label colours: the palette's text colour at decreasing opacity.
enum class Label { Primary, Secondary, Tertiary, Quaternary };
qreal labelOpacity(Label level);
QColor labelColor(Label level, const QPalette& palette);
QColor labelColor(Label level);
// The text colour at any opacity.
QColor primaryColor(qreal opacity, const QPalette& palette);

} // namespace vantile::ui

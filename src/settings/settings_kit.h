#pragma once

#include <QColor>
#include <QPalette>
#include <QString>
#include <QWidget>

class QLabel;
class QBoxLayout;

namespace vantile::settings {

// The accent colour of the palette.
QColor accentColor(const QPalette& palette);
// The sidebar's and the selector strip's backdrop: set off a little from the window colour.
QColor materialColor(const QPalette& palette);

// Text from outside shown literally: as a tool tip (which would read tags) and as a button or
// menu title (which would read "&" as a mnemonic).
QString plainToolTip(const QString& text);
QString plainTitle(const QString& text);

// A one-pixel line in the text colour at low opacity.
QWidget* divider(Qt::Orientation orientation = Qt::Horizontal, QWidget* parent = nullptr);
// Plain text; never read as markup.
QLabel* plainLabel(const QString& text, QWidget* parent = nullptr);
// Plain text in the caption font and the secondary colour, wrapping.
QLabel* captionLabel(const QString& text, QWidget* parent = nullptr);
// Shows a label in the secondary colour of its parent's palette; applySecondary() does it again
// for every such label under a widget after the palette changed.
void setSecondary(QLabel* label);
void applySecondary(QWidget* root);

// A widget that paints its background in a colour derived from its palette.
class Backdrop : public QWidget {
    Q_OBJECT

public:
    enum Kind { Window, Material };
    explicit Backdrop(Kind kind, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Kind kind_;
};

} // namespace vantile::settings

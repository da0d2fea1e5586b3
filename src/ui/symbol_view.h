#pragma once

#include "ui/one_line_label.h"

#include <QColor>
#include <QString>
#include <QWidget>

#include <optional>

namespace vantile::ui {

// Draws one symbol, centred in the widget, optionally on a filled circle.
class SymbolView : public QWidget {
    Q_OBJECT

public:
    explicit SymbolView(const QString& symbol = {}, QWidget* parent = nullptr);

    QString symbol() const { return symbol_; }
    void setSymbol(const QString& symbol);
    // Edge length of the drawn symbol in logical pixels.
    void setSymbolSize(int pixels);
    int symbolSize() const { return symbolSize_; }
    // No tint draws in the palette's text colour.
    void setTint(std::optional<QColor> tint);
    void setCircle(std::optional<QColor> fill);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString symbol_;
    int symbolSize_ = 12;
    std::optional<QColor> tint_;
    std::optional<QColor> circle_;
};

} // namespace vantile::ui

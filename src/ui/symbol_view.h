#pragma once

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

// Plain text on one line; text that does not fit ends in an ellipsis.
class OneLineLabel : public QWidget {
    Q_OBJECT

public:
    explicit OneLineLabel(const QString& text = {}, QWidget* parent = nullptr);

    QString text() const { return text_; }
    void setText(const QString& text);
    void setColor(std::optional<QColor> color);
    // Where text that does not fit is cut; at the end unless set.
    void setElideMode(Qt::TextElideMode mode);
    // Horizontal placement of the text; leading unless set.
    void setAlignment(Qt::Alignment alignment);
    // The text as drawn at the current width.
    QString shownText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
    std::optional<QColor> color_;
    Qt::TextElideMode elide_ = Qt::ElideRight;
    Qt::Alignment alignment_ = Qt::AlignLeft;
};

} // namespace vantile::ui

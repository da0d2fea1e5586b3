#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

#include <optional>

namespace vantile::ui {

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

#pragma once

#include <QAbstractButton>

namespace vantile::ui {

// A button made of a row of child views: the whole rectangle takes the click, the children
// never do, and the row knows when the pointer is over it while it is enabled. The row takes
// the keyboard focus from Tab and shows a ring while it has it.
class ClickableRow : public QAbstractButton {
    Q_OBJECT

public:
    explicit ClickableRow(QWidget* parent = nullptr);

    // A disabled row is inert: it is never hovered.
    bool hovered() const { return hovered_ && isEnabled(); }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void hoveredChanged(bool hovered);

protected:
    // Draws behind the children; the row itself draws nothing by default.
    virtual void paintBackground(QPainter& painter);
    // The ring's colour; a row drawn in that colour when selected answers another.
    virtual QColor focusRingColor() const;

    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void childEvent(QChildEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void setHovered(bool on);

    bool hovered_ = false;
};

} // namespace vantile::ui

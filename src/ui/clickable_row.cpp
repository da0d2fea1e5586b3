/*
 * A button whose whole rectangle is the hit area, whose widget children ignore the mouse, and
 * which tracks hover from enter and leave events. setHovered repaints and emits hoveredChanged
 * only while the row is enabled. changeEvent re-announces the hover when the enabled state flips
 * under the pointer. Painting is a background hook for subclasses followed by the focus ring.
 */
#include "ui/clickable_row.h"

#include "ui/focus_ring.h"

#include <QChildEvent>
#include <QLayout>
#include <QPainter>

namespace vantile::ui {

ClickableRow::ClickableRow(QWidget* parent) : QAbstractButton(parent)
{
    setAttribute(Qt::WA_Hover);
    // Tab focus only, so a click does not take the focus.
    setFocusPolicy(Qt::TabFocus);
}

void ClickableRow::paintBackground(QPainter&) { }

void ClickableRow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintBackground(p);
    if (showsFocusRing(*this))
        drawFocusRing(p, QRectF(rect()), 6, focusRingColor());
}

QColor ClickableRow::focusRingColor() const
{
    return palette().color(QPalette::Highlight);
}

// The whole rectangle counts, so a press anywhere, over children too, clicks.
bool ClickableRow::hitButton(const QPoint& pos) const
{
    return rect().contains(pos);
}

void ClickableRow::enterEvent(QEnterEvent* event)
{
    setHovered(true);
    QAbstractButton::enterEvent(event);
}

void ClickableRow::leaveEvent(QEvent* event)
{
    setHovered(false);
    QAbstractButton::leaveEvent(event);
}

void ClickableRow::childEvent(QChildEvent* event)
{
    // Children only draw; presses on them belong to the row.
    if (event->added() && event->child()->isWidgetType())
        static_cast<QWidget*>(event->child())->setAttribute(Qt::WA_TransparentForMouseEvents);
    QAbstractButton::childEvent(event);
}

void ClickableRow::changeEvent(QEvent* event)
{
    // The pointer may rest on a row that turns disabled or enabled.
    if (event->type() == QEvent::EnabledChange && hovered_) {
        update();
        // Emits isEnabled(): disabling under the pointer reports unhovered, and enabling reports
        // hovered.
        emit hoveredChanged(isEnabled());
    }
    QAbstractButton::changeEvent(event);
}

QSize ClickableRow::sizeHint() const
{
    return layout() ? layout()->sizeHint() : QAbstractButton::sizeHint();
}

QSize ClickableRow::minimumSizeHint() const
{
    return layout() ? layout()->minimumSize() : QAbstractButton::minimumSizeHint();
}

void ClickableRow::setHovered(bool on)
{
    if (hovered_ == on)
        return;
    hovered_ = on;
    // hovered_ still updates while disabled, so re-enabling knows whether the pointer is there.
    if (!isEnabled())
        return;
    update();
    emit hoveredChanged(on);
}

} // namespace vantile::ui

/*
 * Draws twelve spokes around the widget's centre, each faded by how many steps it trails the
 * current one, and advances the current step every 80 ms from a timer that runs only between show
 * and hide events; events from other timers go to the base class.
 */
#include "menu/spinner.h"

#include "ui/style.h"

#include <QPainter>
#include <QTimerEvent>

namespace vantile {

namespace {
constexpr int kSteps = 12;
constexpr int kIntervalMs = 80;
} // namespace

Spinner::Spinner(QWidget* parent) : QWidget(parent)
{
    setFixedSize(16, 16);
}

void Spinner::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(width() / 2.0, height() / 2.0);
    for (int i = 0; i < kSteps; ++i) {
        // The spoke at the current step is darkest; the ones behind it fade.
        const int age = (step_ - i + kSteps) % kSteps;
        // Alpha is 0.15 + 0.7·(12 − age)/12, so the current spoke at age 0 gets 0.85 and the one
        // eleven steps behind about 0.21.
        p.setPen(QPen(ui::primaryColor(0.15 + 0.7 * (kSteps - age) / kSteps, palette()), 1.6, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(0, -3.5), QPointF(0, -6.5));
        p.rotate(360.0 / kSteps);
    }
}

void Spinner::showEvent(QShowEvent* event)
{
    timer_.start(kIntervalMs, this);
    QWidget::showEvent(event);
}

void Spinner::hideEvent(QHideEvent* event)
{
    timer_.stop();
    QWidget::hideEvent(event);
}

void Spinner::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != timer_.timerId()) {
        QWidget::timerEvent(event);
        return;
    }
    step_ = (step_ + 1) % kSteps;
    update();
}

} // namespace vantile

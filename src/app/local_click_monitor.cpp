#include "app/local_click_monitor.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QWindow>

namespace vantile {

LocalClickMonitor::LocalClickMonitor(Handler handler) : handler_(std::move(handler))
{
    QCoreApplication::instance()->installEventFilter(this);
}

LocalClickMonitor::~LocalClickMonitor()
{
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(this);
}

bool LocalClickMonitor::eventFilter(QObject* watched, QEvent* event)
{
    // A press reaches its window first and the widgets under it afterwards; taking it at the
    // window sees each press once.
    if (event->type() == QEvent::MouseButtonPress && watched->isWindowType()) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton || mouse->button() == Qt::RightButton) {
            const QPointF global = mouse->globalPosition();
            handler_(static_cast<QWindow*>(watched),
                     platform::ClickEvent{{global.x(), global.y()}, platform::shellClock()});
        }
    }
    return false;
}

} // namespace vantile

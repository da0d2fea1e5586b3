#include "platform/sim/main_delivery.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <utility>

namespace vantile::platform::sim {

void qtDelivery(std::int64_t delayMs, std::function<void()> work)
{
    // Without an application there is no main loop that could deliver anything.
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    QMetaObject::invokeMethod(
        app,
        [delayMs, work = std::move(work)] {
            QTimer::singleShot(std::chrono::milliseconds(std::max<std::int64_t>(delayMs, 0)),
                               QCoreApplication::instance(), work);
        },
        Qt::QueuedConnection);
}

} // namespace vantile::platform::sim

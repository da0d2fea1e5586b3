#include "ui/coalesced_update.h"

namespace vantile::ui {

CoalescedUpdate::CoalescedUpdate(QObject* owner, std::function<void()> update)
    : owner_(owner), update_(std::move(update))
{
}

void CoalescedUpdate::request()
{
    if (pending_)
        return;
    pending_ = true;
    // The owner is the context: a queued call whose owner was deleted never runs.
    QMetaObject::invokeMethod(
        owner_,
        [this] {
            pending_ = false;
            if (update_)
                update_();
        },
        Qt::QueuedConnection);
}

} // namespace vantile::ui

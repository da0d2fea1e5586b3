#pragma once

#include <QObject>

#include <functional>

namespace vantile::ui {

// Runs a view's update once on the next turn of the event loop, however often it is asked for
// during this one; nothing runs once the owner is gone.
class CoalescedUpdate {
public:
    CoalescedUpdate(QObject* owner, std::function<void()> update);

    void request();
    bool pending() const { return pending_; }

private:
    QObject* owner_;
    std::function<void()> update_;
    bool pending_ = false;
};

} // namespace vantile::ui

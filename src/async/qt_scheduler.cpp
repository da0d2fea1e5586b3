/*
 * Runs posted work as queued calls on a private QObject and keeps timed work in a map ordered by
 * due time, then by sequence number. One single-shot precise timer drives the map. postAfter adds
 * an entry, first moving to the context's thread when called from elsewhere. arm sets the timer
 * for the earliest entry, and fireDue runs whatever is due and then arms again.
 */
#include "async/qt_scheduler.h"

#include <QMetaObject>
#include <QObject>
#include <QThread>
#include <QTimer>

#include <algorithm>

namespace vantile::async {

QtScheduler::QtScheduler()
    : context_(std::make_unique<QObject>())
{
    timer_ = new QTimer(context_.get());
    timer_->setSingleShot(true);
    timer_->setTimerType(Qt::PreciseTimer);
    QObject::connect(timer_, &QTimer::timeout, context_.get(), [this] { fireDue(); });
}

QtScheduler::~QtScheduler()
{
    // Dropping pending work tears down the tasks waiting on it; do it before the rest goes.
    context_.reset();
    // The timer was a child of the context and has already been deleted with it.
    timer_ = nullptr;
    // The map is moved out before clearing, so timed_ is already empty while the dropped work is
    // destroyed.
    auto pending = std::move(timed_);
    pending.clear();
}

void QtScheduler::post(std::function<void()> fn)
{
    QMetaObject::invokeMethod(context_.get(), std::move(fn), Qt::QueuedConnection);
}

void QtScheduler::postAfter(Millis delay, std::function<void()> fn)
{
    const Due due = std::chrono::steady_clock::now() + delay;
    if (QThread::currentThread() == context_->thread())
        addTimed(due, std::move(fn));
    else
        post([this, due, fn = std::move(fn)]() mutable { addTimed(due, std::move(fn)); });
}

Millis QtScheduler::now() const
{
    return std::chrono::duration_cast<Millis>(std::chrono::steady_clock::now().time_since_epoch());
}

WallTime QtScheduler::wallNow() const
{
    return std::chrono::system_clock::now();
}

void QtScheduler::addTimed(Due due, std::function<void()> fn)
{
    // The sequence number keeps entries with equal due times in insertion order.
    timed_.emplace(std::make_pair(due, sequence_++), std::move(fn));
    arm();
}

void QtScheduler::fireDue()
{
    // Work posted while firing waits for the next turn, so a zero delay cannot starve events.
    const Due limit = std::chrono::steady_clock::now();
    // Entries added by work run in this pass get sequence numbers at or above this limit, so they
    // wait for the next timer shot.
    const std::uint64_t sequenceLimit = sequence_;
    while (!timed_.empty()) {
        auto first = timed_.begin();
        if (first->first.first > limit || first->first.second >= sequenceLimit)
            break;
        auto fn = std::move(first->second);
        timed_.erase(first);
        fn();
    }
    arm();
}

void QtScheduler::arm()
{
    if (timed_.empty()) {
        timer_->stop();
        return;
    }
    const auto remaining = timed_.begin()->first.first - std::chrono::steady_clock::now();
    // Rounding up keeps the timer from firing early: for example, 2.3 ms left gives 3 ms.
    const auto ms = std::chrono::ceil<Millis>(remaining).count();
    // Overdue entries clamp to 0, and the upper bound keeps the value within int.
    timer_->start(static_cast<int>(std::clamp<long long>(ms, 0, 1LL << 30)));
}

} // namespace vantile::async

/*
 * Keeps the installed scheduler in an atomic pointer. ScopedScheduler swaps itself in and restores
 * the one it replaced, so scopes must end in reverse order.
 */
#include "async/scheduler.h"

#include "async/qt_scheduler.h"

#include <atomic>

namespace vantile::async {

namespace {
std::atomic<Scheduler*> installed{nullptr};
}

Scheduler& scheduler()
{
    if (Scheduler* s = installed.load(std::memory_order_acquire))
        return *s;
    // Built on first use when none is installed.
    static QtScheduler fallback;
    return fallback;
}

ScopedScheduler::ScopedScheduler(Scheduler& s)
    : previous_(installed.exchange(&s, std::memory_order_acq_rel))
{
}

ScopedScheduler::~ScopedScheduler()
{
    installed.store(previous_, std::memory_order_release);
}

} // namespace vantile::async

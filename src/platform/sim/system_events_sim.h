#pragma once

#include "platform/system_events.h"

#include <cstddef>
#include <cstdint>
#include <map>

namespace vantile::platform::sim {

// The simulated machine never sleeps by itself: wake() is the moment it wakes up.
class SimSystemEvents final : public SystemEvents {
public:
    std::uint64_t addWakeObserver(Callback callback) override;
    void removeWakeObserver(std::uint64_t token) override;

    // Runs every wake observer registered at this moment, on the calling (main) thread; one
    // removed by an earlier observer is skipped.
    void wake();
    std::size_t wakeObserverCount() const { return wakeObservers_.size(); }

private:
    std::map<std::uint64_t, Callback> wakeObservers_;
    std::uint64_t nextToken_ = 1;
};

} // namespace vantile::platform::sim

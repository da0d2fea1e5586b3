/*
 * Keeps wake observers in a map ordered by token. Tokens start at 1 and only grow, so a removed
 * token is never handed out again. wake takes a snapshot of the tokens first, which lets observers
 * add or remove others while it runs; observers added during a wake wait for the next one.
 */
#include "platform/sim/system_events_sim.h"

#include <utility>
#include <vector>

namespace vantile::platform::sim {

std::uint64_t SimSystemEvents::addWakeObserver(Callback callback)
{
    std::uint64_t token = nextToken_++;
    wakeObservers_.emplace(token, std::move(callback));
    return token;
}

void SimSystemEvents::removeWakeObserver(std::uint64_t token)
{
    wakeObservers_.erase(token);
}

void SimSystemEvents::wake()
{
    std::vector<std::uint64_t> tokens;
    for (const auto& entry : wakeObservers_)
        tokens.push_back(entry.first);
    for (std::uint64_t token : tokens) {
        auto it = wakeObservers_.find(token);
        if (it == wakeObservers_.end())
            continue;
        // Copying the callback keeps it alive even if it removes its own entry while running.
        Callback callback = it->second;
        callback();
    }
}

} // namespace vantile::platform::sim

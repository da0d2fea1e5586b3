/*
 * Keeps click handlers under increasing tokens and replays test clicks to them in token order;
 * tokens start at 1 and are never reused.
 */
#include "platform/fake/shell_fakes.h"

namespace vantile::platform::fake {

std::uint64_t FakeClickMonitor::install(std::function<void(const ClickEvent&)> handler)
{
    const std::uint64_t token = next_++;
    handlers_[token] = std::move(handler);
    log.push_back("install");
    return token;
}

void FakeClickMonitor::remove(std::uint64_t token)
{
    handlers_.erase(token);
    log.push_back("remove");
}

void FakeClickMonitor::click(Point location, double timestamp)
{
    // A handler may remove monitors; deliver to a copy.
    auto handlers = handlers_;
    // A handler removed mid-delivery still gets this click.
    for (auto& [token, handler] : handlers)
        handler(ClickEvent{location, timestamp});
}

} // namespace vantile::platform::fake

#pragma once

#include <cstdint>
#include <functional>

namespace vantile::platform::sim {

// Runs work on the main thread after a delay in milliseconds. The simulated services that
// answer later take one; tests replace it with virtual time.
using Delivery = std::function<void(std::int64_t delayMs, std::function<void()> work)>;

// Through the Qt event loop of the application; without an application nothing is delivered.
void qtDelivery(std::int64_t delayMs, std::function<void()> work);

} // namespace vantile::platform::sim

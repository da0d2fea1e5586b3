#pragma once

#include <cstdint>
#include <functional>

namespace vantile::platform {

// Notices of the system's own life that the application follows.
class SystemEvents {
public:
    using Callback = std::function<void()>;

    virtual ~SystemEvents() = default;

    // The callback runs on the main thread each time the machine wakes from sleep.
    virtual std::uint64_t addWakeObserver(Callback callback) = 0;
    // An unknown token is ignored.
    virtual void removeWakeObserver(std::uint64_t token) = 0;
};

} // namespace vantile::platform

/*
 * Declares the configurator with no displays, which serves both DisplayConfigurator and
 * DisplayEnabling from one object.
 */
#pragma once

#include "platform/display_enabling.h"
#include "platform/display_services.h"

#include <cstdint>

namespace vantile::platform::nodisplay {

// No answer depends on the ConfigRef or DisplayID given.
class NoConfiguration final : public DisplayConfigurator, public DisplayEnabling {
public:
    std::int32_t begin(ConfigRef*) override;
    std::int32_t configureMode(ConfigRef, DisplayID, const ModeRef&) override;
    std::int32_t configureMirror(ConfigRef, DisplayID, DisplayID) override;
    std::int32_t configureOrigin(ConfigRef, DisplayID, std::int32_t, std::int32_t) override;
    std::int32_t cancel(ConfigRef) override;
    std::int32_t complete(ConfigRef, std::int32_t) override;
    std::int32_t addReconfigurationCallback(ReconfigurationCallback callback, std::uint64_t* token) override;
    std::int32_t removeReconfigurationCallback(std::uint64_t) override;
    std::int32_t configureEnabled(ConfigRef, DisplayID, std::int32_t) override;

private:
    // The last reconfiguration token handed out and the only state; starting at 0 makes the first
    // token 1.
    std::uint64_t next_ = 0;
};

} // namespace vantile::platform::nodisplay

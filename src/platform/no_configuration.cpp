/*
 * Display configuration for a machine without displays: configuring steps answer kNotImplemented,
 * and cancel and complete reject every ref, since begin never makes one.
 */
#include "platform/no_configuration.h"

namespace vantile::platform::nodisplay {

std::int32_t NoConfiguration::begin(ConfigRef*) { return kNotImplemented; }
std::int32_t NoConfiguration::configureMode(ConfigRef, DisplayID, const ModeRef&) { return kNotImplemented; }
std::int32_t NoConfiguration::configureMirror(ConfigRef, DisplayID, DisplayID) { return kNotImplemented; }
std::int32_t NoConfiguration::configureOrigin(ConfigRef, DisplayID, std::int32_t, std::int32_t)
{
    return kNotImplemented;
}
std::int32_t NoConfiguration::cancel(ConfigRef) { return kIllegalArgument; }
std::int32_t NoConfiguration::complete(ConfigRef, std::int32_t) { return kIllegalArgument; }

// Tokens count up from 1 and differ per call; callbacks are never stored or called, so removing
// any token succeeds.
std::int32_t NoConfiguration::addReconfigurationCallback(ReconfigurationCallback callback, std::uint64_t* token)
{
    if (!callback || !token)
        return kIllegalArgument;
    *token = ++next_;
    return kSuccess;
}

std::int32_t NoConfiguration::removeReconfigurationCallback(std::uint64_t) { return kSuccess; }
std::int32_t NoConfiguration::configureEnabled(ConfigRef, DisplayID, std::int32_t) { return kNotImplemented; }

} // namespace vantile::platform::nodisplay

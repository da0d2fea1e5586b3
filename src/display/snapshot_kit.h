#pragma once

#include "display/model.h"
#include "display/native_modes.h"
#include "platform/display_services.h"

// What the snapshot of the online displays and its panels share.
namespace vantile::snapshot_kit {

inline platform::DisplayServices& services() { return platform::current().displays(); }

inline OvraMode supplementalMode(const NativeHiDPIModes::Entry& e)
{
    return {kSupplementalModeBase + e.number, e.width, e.height, 2 * e.width, 2 * e.height, e.hz, e.number};
}

} // namespace vantile::snapshot_kit

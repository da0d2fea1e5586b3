#pragma once

#include "platform/edid_facts.h"
#include "platform/gnome/mutter_state.h"
#include "platform/value.h"

#include <string>

namespace vantile::platform::gnome {

// The EDID of a monitor from its DRM connector ("card0-DP-1/edid"); empty when there is none.
Bytes readEdid(const std::string& drm, const std::string& connector);

// The identity numbers of a monitor: its connector's EDID's, else those GNOME gives.
EdidFacts identity(const std::string& drm, const MutterState& state, const MutterMonitor& m);

} // namespace vantile::platform::gnome

#pragma once

#include "platform/shell_services.h"

namespace vantile {
class OvraState;
}

namespace vantile::settings {

// Registers or unregisters the application's login item for the new value of "Open at
// login", opens the desktop's approval list when the item waits for approval, and reports a
// failure through the state's notice. Answers what the switch shows afterwards: whether the
// item now reads enabled.
bool applyLoginItem(bool on, platform::LoginItems& items, OvraState& ovra);

} // namespace vantile::settings

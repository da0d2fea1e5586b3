#pragma once

#include "platform/gnome/gnome_platform.h"

#include <memory>
#include <string>

namespace vantile::platform::gnome {

// The screencast services of the compositor on `bus`: display streams and virtual displays,
// their pictures carried over the PipeWire remote `remote` (the user's default one when empty).
std::unique_ptr<ScreencastServices> makeMutterScreencast(DisplayConfigBus& bus, const std::string& remote = {});

// Installs them for every GNOME platform this process opens.
void installMutterScreencast();

} // namespace vantile::platform::gnome

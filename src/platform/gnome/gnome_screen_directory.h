/*
 * Answers screen and colour-device questions for the display services from the compositor's
 * display configuration. It holds the bus by reference, so the bus must outlive it.
 */
#pragma once

#include "platform/display_services.h"

#include <string>
#include <vector>

namespace vantile::platform::gnome {

class DisplayConfigBus;

class GnomeScreenDirectory final : public ScreenDirectory {
public:
    explicit GnomeScreenDirectory(DisplayConfigBus& bus) : bus_(bus) { }
    std::vector<ScreenInfo> screens() override;
    Value colorDeviceDescription(const std::string& uuid) override;

private:
    DisplayConfigBus& bus_;
};

} // namespace vantile::platform::gnome

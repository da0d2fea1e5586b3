/*
 * Declares the display information source, which keeps the bus by reference and the DRM folder
 * where connectors' EDIDs are read.
 */
#pragma once

#include "platform/display_information.h"

#include <optional>
#include <string>
#include <utility>

namespace vantile::platform::gnome {

class DisplayConfigBus;

class GnomeDisplayInformation final : public DisplayInformation {
public:
    GnomeDisplayInformation(DisplayConfigBus& bus, std::string drm) : bus_(bus), drm_(std::move(drm)) { }
    std::optional<InfoDictionary> createInfoDictionary(DisplayID display) override;

private:
    DisplayConfigBus& bus_;
    const std::string drm_;
};

} // namespace vantile::platform::gnome

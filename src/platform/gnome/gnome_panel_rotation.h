/*
 * Declares the rotation panel factory. It keeps the bus and configurator by reference, so both
 * must outlive it; each panel is given the same two.
 */
#pragma once

#include "platform/panel_rotation.h"

#include <memory>
#include <string>

namespace vantile::platform::gnome {

class DisplayConfigBus;
class GnomeConfigurator;

class GnomePanelRotation final : public PanelRotation {
public:
    GnomePanelRotation(DisplayConfigBus& bus, GnomeConfigurator& configurator) : bus_(bus), configurator_(configurator)
    {
    }
    bool instancesRespond(const std::string& selector) override;
    std::unique_ptr<RotationPanel> makePanel(DisplayID display) override;

private:
    DisplayConfigBus& bus_;
    GnomeConfigurator& configurator_;
};

} // namespace vantile::platform::gnome

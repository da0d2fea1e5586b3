#pragma once

#include "platform/panel_rotation.h"

namespace vantile::platform::gnome {

class DisplayConfigBus;
class GnomeConfigurator;

// Turning a monitor through its logical monitor's transform; the compositor can turn any
// monitor it shows. A turn it does not show raises, so it is never taken as done.
class GnomeRotationPanel final : public RotationPanel {
public:
    GnomeRotationPanel(DisplayConfigBus& bus, GnomeConfigurator& configurator, DisplayID display)
        : bus_(bus), configurator_(configurator), display_(display)
    {
    }
    DisplayID displayID() override { return display_; }
    bool canChangeOrientation() override;
    void setOrientation(int degrees) override;

private:
    DisplayConfigBus& bus_;
    GnomeConfigurator& configurator_;
    const DisplayID display_;
};

} // namespace vantile::platform::gnome

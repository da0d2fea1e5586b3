#pragma once

#include "platform/panel_rotation.h"

namespace vantile::platform::kde {

class OutputConnection;
class KdeConfigurator;

// Turning one display through its output's transform; a turn the compositor refuses raises.
class KdeRotationPanel final : public RotationPanel {
public:
    KdeRotationPanel(OutputConnection& connection, KdeConfigurator& configurator, DisplayID display)
        : connection_(connection)
        , configurator_(configurator)
        , display_(display)
    {
    }

    DisplayID displayID() override { return display_; }
    bool canChangeOrientation() override;
    void setOrientation(int degrees) override;

private:
    OutputConnection& connection_;
    KdeConfigurator& configurator_;
    const DisplayID display_;
};

} // namespace vantile::platform::kde

#pragma once

#include "platform/panel_rotation.h"

namespace vantile::platform::kde {

class OutputConnection;
class KdeConfigurator;

// Turning a display through its output's transform; the compositor turns any enabled output.
// A request the compositor refuses raises, so the rotation is never taken as asked for.
class KdePanelRotation final : public PanelRotation {
public:
    KdePanelRotation(OutputConnection& connection, KdeConfigurator& configurator)
        : connection_(connection)
        , configurator_(configurator)
    {
    }

    bool instancesRespond(const std::string& selector) override;
    std::unique_ptr<RotationPanel> makePanel(DisplayID display) override;

private:
    OutputConnection& connection_;
    KdeConfigurator& configurator_;
};

} // namespace vantile::platform::kde

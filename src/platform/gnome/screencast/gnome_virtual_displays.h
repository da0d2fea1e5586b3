#pragma once

#include "platform/gnome/display_config_bus.h"
#include "platform/gnome/screencast/screencast_session.h"
#include "platform/virtual_display_classes.h"

#include <memory>
#include <string>

namespace vantile::platform::gnome {

// Virtual displays through the compositor's screencast: a session records a virtual monitor,
// and the stream Vantile consumes over PipeWire gives the monitor its one mode (the backing
// size: twice the logical size each way with HiDPI, then shown at scale 2). The compositor
// lists the monitor once the stream is agreed and removes it when the session ends: when the
// display object goes, or when this process's bus connection does (SIGKILL included). GNOME
// names the monitor itself; the name and serial asked for are not handed on.
class GnomeVirtualDisplays final : public VirtualDisplayClasses {
public:
    GnomeVirtualDisplays(DisplayConfigBus& bus, ScreencastSignals& hub, std::string remote);

    bool classExists(const std::string& className) override;
    bool instancesRespond(const std::string& className, const std::string& selector) override;
    std::unique_ptr<VirtualDescriptor> makeDescriptor() override;
    std::unique_ptr<VirtualSettings> makeSettings() override;
    std::shared_ptr<VirtualMode> makeMode(std::uint32_t width, std::uint32_t height, double refreshRate) override;
    std::unique_ptr<VirtualDisplayObject> makeDisplay(const VirtualDescriptor& descriptor) override;

private:
    DisplayConfigBus& bus_;
    ScreencastSignals& signals_;
    const std::string remote_;
};

} // namespace vantile::platform::gnome

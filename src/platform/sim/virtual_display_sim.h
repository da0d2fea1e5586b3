#pragma once

#include "platform/virtual_display_classes.h"
#include "platform/sim/world.h"

#include <memory>

namespace vantile::platform::sim {

// The private virtual-display classes of a world. A class exists unless the world lists its
// name under `missing`; its instances answer a selector unless the world lists the selector, or
// the selector qualified by the class ("CGVirtualDisplayDescriptor.setQueue:"), under `missing`.
//
// A display object registers its virtual display in the world, owned by this process, and
// refuses when the world's `virtualLimit` is reached; applied settings give it its one mode and
// list it `virtualDelayMs` later, placed right of the independent displays; settings with more
// backing pixels than `virtualPixelLimit` (or than the descriptor's maximum) are refused.
// Dropping the display object removes the display; identifiers are never reused.
//
// Every call enters the world under its qualified name ("CGVirtualDisplay.applySettings:",
// "CGVirtualDisplayDescriptor.init", "CGVirtualDisplayMode.initWithWidth:height:refreshRate:").
// An injected 0 makes it answer nothing (null, false, identifier 0; a setter does nothing);
// any other code makes it raise an exception named after the call ("<call> raised").
class SimVirtualDisplayClasses final : public VirtualDisplayClasses {
public:
    explicit SimVirtualDisplayClasses(std::shared_ptr<World> world) : world_(std::move(world)) { }

    bool classExists(const std::string& className) override;
    bool instancesRespond(const std::string& className, const std::string& selector) override;

    std::unique_ptr<VirtualDescriptor> makeDescriptor() override;
    std::unique_ptr<VirtualSettings> makeSettings() override;
    std::shared_ptr<VirtualMode> makeMode(std::uint32_t width, std::uint32_t height, double refreshRate) override;
    std::unique_ptr<VirtualDisplayObject> makeDisplay(const VirtualDescriptor& descriptor) override;

private:
    std::shared_ptr<World> world_;
};

} // namespace vantile::platform::sim

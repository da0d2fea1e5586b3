#pragma once

#include "platform/virtual_display_classes.h"

#include <memory>
#include <string>

namespace vantile::platform::desktop {
class GuardianLink;
}

namespace vantile::platform::x11 {

using desktop::GuardianLink;
class RandrConnection;

// The virtual-display classes of an X server with RandR 1.5 monitors (they are missing on an
// older one). A display object's settings make its screen (see x11_virtual_screens.h) with the
// one mode's size, named after the descriptor (with " 2", " 3" … where another monitor or an
// output has that name already), and with the descriptor's identity and physical size; it is
// held by the guardian before it is made, so that it goes with the application however that
// ends. Dropping the object ends the screen. X11 draws one pixel per point, so a HiDPI screen
// covers its logical size; settings whose backing store exceeds the descriptor's maximum are
// refused.
class X11VirtualDisplays final : public VirtualDisplayClasses {
public:
    X11VirtualDisplays(RandrConnection& connection, GuardianLink& guardian)
        : connection_(connection)
        , guardian_(guardian)
    {
    }

    bool classExists(const std::string& className) override;
    bool instancesRespond(const std::string& className, const std::string& selector) override;

    std::unique_ptr<VirtualDescriptor> makeDescriptor() override;
    std::unique_ptr<VirtualSettings> makeSettings() override;
    std::shared_ptr<VirtualMode> makeMode(std::uint32_t width, std::uint32_t height, double refreshRate) override;
    std::unique_ptr<VirtualDisplayObject> makeDisplay(const VirtualDescriptor& descriptor) override;

private:
    RandrConnection& connection_;
    GuardianLink& guardian_;
};

} // namespace vantile::platform::x11

#pragma once

#include "platform/dimming_overlay.h"
#include "platform/shell_services.h"

namespace vantile {

// Dimming overlays as Qt windows: black, frameless, never focused, click-through, above every
// other window and outside the window manager's reach, so they cover panels too, show on
// every workspace and stay out of the taskbar.
class DesktopDimmingOverlays final : public platform::DimmingOverlays {
public:
    // On X11, whether a compositing manager owns the screen's _NET_WM_CM_S<n> selection; other
    // window systems always composite.
    bool translucencyComposited() override;
    std::unique_ptr<platform::DimmingOverlay> create(const platform::Rect& frame) override;
};

} // namespace vantile

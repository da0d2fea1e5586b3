#pragma once

#include "platform/geometry.h"

#include <memory>

namespace vantile::platform {

// A black window laid over one display's whole frame to dim it: it never takes focus or
// clicks, stays above every other window on every workspace and is kept out of the taskbar.
class DimmingOverlay {
public:
    virtual ~DimmingOverlay() = default;
    // The frame in the global display space (y down); with redisplay it is drawn again at once.
    virtual void setFrame(const Rect& frame, bool redisplay) = 0;
    // 0 lets the display show through unchanged, 1 is black.
    virtual void setOpacity(double opacity) = 0;
    // Brings it in front of every other window without activating the application.
    virtual void orderFront() = 0;
    virtual void close() = 0;
};

// Makes the overlays. Without a compositing manager a translucent window is drawn opaque, and
// an overlay would turn its display black: then no overlay may be offered.
class DimmingOverlays {
public:
    virtual ~DimmingOverlays() = default;
    virtual bool translucencyComposited() = 0;
    // Made hidden; it shows once ordered front.
    virtual std::unique_ptr<DimmingOverlay> create(const Rect& frame) = 0;
};

} // namespace vantile::platform

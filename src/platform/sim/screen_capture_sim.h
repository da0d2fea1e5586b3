#pragma once

#include "platform/screen_capture.h"
#include "platform/sim/main_delivery.h"
#include "platform/sim/world.h"

#include <memory>

namespace vantile::platform::sim {

// Screen capture of the simulated displays. A running stream renders a picture of its display
// (see CapturePicture) at the configured size once per minimum frame interval, through the
// delivery, so virtual time drives it in tests. Its frames come from a pool of as many
// buffers as the queue depth; a frame is dropped while every buffer is still held. A frame
// says "stopped" while its display is offline, "blank" while the display is inactive and
// "idle" when a still world's picture has not changed; else it is a new picture ("started"
// for the first one).
class SimScreenCapture final : public ScreenCapture {
public:
    // What the streams of this capture did, for tests and measurements.
    struct Counters {
        int frames = 0;          // samples delivered
        int pictures = 0;        // pictures rendered
        int dropped = 0;         // frames dropped for want of a free buffer
        int updates = 0;         // configuration updates asked
        int overlappingUpdates = 0; // asked while another of the same stream was still running
        int running = 0;         // streams running now
    };

    explicit SimScreenCapture(World& world);
    ~SimScreenCapture() override;

    bool preflightAccess() override;
    bool requestAccess() override;
    void shareableContent(bool excludeDesktopWindows, bool onScreenWindowsOnly, ContentHandler done) override;
    std::shared_ptr<CaptureStream> makeStream(const CaptureFilter& filter, const CaptureConfiguration& configuration,
                                              StopHandler stopped) override;

    // Replaces the default delivery through the Qt event loop.
    void setDelivery(Delivery delivery);
    const Counters& counters() const;

    struct Shared;

private:
    World& world_;
    std::shared_ptr<Shared> shared_;
};

// The sentence of a failed capture call.
CaptureError captureError(std::int32_t code);

} // namespace vantile::platform::sim

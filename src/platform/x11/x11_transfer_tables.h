#pragma once

#include "platform/transfer_tables.h"
#include "platform/x11/randr_connection.h"

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

namespace vantile::platform::x11 {

// The three gamma ramps of a CRTC as the X server keeps them: 16-bit entries, one length.
struct GammaRamps {
    std::vector<std::uint16_t> red;
    std::vector<std::uint16_t> green;
    std::vector<std::uint16_t> blue;

    bool operator==(const GammaRamps&) const = default;
};

// The CRTC's ramps now; none when the server does not answer. Under the connection's lock.
std::optional<GammaRamps> currentRamps(xcb_connection_t* c, std::uint32_t crtc);
// Sets the CRTC's ramps, waiting for the server's answer; whether it took them. Under the
// connection's lock.
bool setRamps(xcb_connection_t* c, std::uint32_t crtc, const GammaRamps& ramps);

// Transfer tables over the gamma ramp of the CRTC that drives an output: entries scaled
// between 0...1 and 0...65535. A table of another length than the CRTC's ramp is resampled to
// it, so a read answers the ramp's length. The X server keeps a ramp after its client exits;
// nothing here undoes an install by itself. Callable from any thread.
class X11TransferTables final : public TransferTables {
public:
    // `held` runs once per CRTC, before the first install that changes its ramps since they
    // were last put back, with the ramps it showed until then; when it answers false the
    // install is refused, as nothing could put them back. `released` runs when an install
    // puts exactly those ramps back: nothing is left to restore. Neither may call this object.
    using HeldCallback = std::function<bool(DisplayID output, std::uint32_t crtc, const GammaRamps& original)>;
    using ReleasedCallback = std::function<void(DisplayID output, std::uint32_t crtc)>;

    explicit X11TransferTables(RandrConnection& connection) : connection_(connection) { }

    std::uint32_t capacity(DisplayID display) override;
    std::int32_t read(DisplayID display, std::uint32_t capacity, float* red, float* green, float* blue,
                      std::uint32_t* count) override;
    std::int32_t install(DisplayID display, std::uint32_t count, const float* red, const float* green,
                         const float* blue) override;

    void setHoldCallbacks(HeldCallback held, ReleasedCallback released);

private:
    struct Held {
        DisplayID output = 0;
        GammaRamps original;
    };

    RandrConnection& connection_;
    // Serialises installs, so that the originals are taken and given back in order.
    std::mutex mutex_;
    std::map<std::uint32_t, Held> held_; // by CRTC
    HeldCallback heldCallback_;
    ReleasedCallback releasedCallback_;
};

} // namespace vantile::platform::x11

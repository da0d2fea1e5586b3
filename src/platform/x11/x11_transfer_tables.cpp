/*
 * Carries transfer tables to and from the gamma ramps of a CRTC over RandR. A read scales the
 * server's 16-bit entries to 0...1; an install resamples each table to the ramp's current length
 * by linear interpolation, rounds it to 16 bits and sets it with a checked request. Each server
 * request runs under the connection's lock, held only for that request, while installs are also
 * serialised by the object's mutex so that the record of a CRTC's original ramps, kept from its
 * first change until an install restores them, stays in step with the callbacks.
 */
#include "platform/x11/x11_transfer_tables.h"

#include "platform/x11/x11_virtual_screens.h"
#include "platform/x11/xcb_support.h"

#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <optional>

namespace vantile::platform::x11 {
namespace {

// An install needs at least two entries, as resampling interpolates between neighbouring entries
// of the table.
constexpr std::uint32_t kMinEntries = 2;
constexpr std::uint32_t kMaxEntries = 65536;
// Entry 1.0 maps to 65535, the largest 16-bit level.
constexpr double kFullScale = 65535.0;

// The CRTC that drives an online output; 0 when the output is not online, and for a virtual
// screen, which no CRTC of the server draws.
std::uint32_t crtcOf(RandrConnection& connection, DisplayID display)
{
    auto snap = connection.snapshot();
    const RandrOutput* o = snap ? snap->online(display) : nullptr;
    return o && !isVirtualScreen(display) ? o->crtc : 0;
}

} // namespace

std::optional<GammaRamps> currentRamps(xcb_connection_t* c, std::uint32_t crtc)
{
    Reply<xcb_randr_get_crtc_gamma_reply_t> reply(
        xcb_randr_get_crtc_gamma_reply(c, xcb_randr_get_crtc_gamma(c, crtc), nullptr));
    if (!reply)
        return std::nullopt;
    const std::size_t n = reply->size;
    // A reply whose channel arrays are shorter than its declared size is refused, so the copies
    // below never read past them.
    if (std::size_t(xcb_randr_get_crtc_gamma_red_length(reply.get())) < n
        || std::size_t(xcb_randr_get_crtc_gamma_green_length(reply.get())) < n
        || std::size_t(xcb_randr_get_crtc_gamma_blue_length(reply.get())) < n)
        return std::nullopt;
    GammaRamps ramps;
    const std::uint16_t* r = xcb_randr_get_crtc_gamma_red(reply.get());
    const std::uint16_t* g = xcb_randr_get_crtc_gamma_green(reply.get());
    const std::uint16_t* b = xcb_randr_get_crtc_gamma_blue(reply.get());
    ramps.red.assign(r, r + n);
    ramps.green.assign(g, g + n);
    ramps.blue.assign(b, b + n);
    return ramps;
}

bool setRamps(xcb_connection_t* c, std::uint32_t crtc, const GammaRamps& ramps)
{
    // The ramp length travels as a 16-bit field, hence the 65535 limit; the three channels must
    // also match in length.
    if (ramps.green.size() != ramps.red.size() || ramps.blue.size() != ramps.red.size() || ramps.red.size() > 65535)
        return false;
    Reply<xcb_generic_error_t> error(xcb_request_check(
        c, xcb_randr_set_crtc_gamma_checked(c, crtc, std::uint16_t(ramps.red.size()), ramps.red.data(),
                                            ramps.green.data(), ramps.blue.data())));
    // The checked request waits for the server's answer; a broken connection counts as a failure
    // too.
    return !error && !xcb_connection_has_error(c);
}

namespace {

// Clamps to 0...1 and rounds to nearest: 0.5 gives lround(32767.5) = 32768, negatives give 0.
std::uint16_t level(double v)
{
    // Written so that a NaN gives 0.
    if (!(v > 0))
        return 0;
    if (v >= 1)
        return 65535;
    return std::uint16_t(std::lround(v * kFullScale));
}

// A table of `count` entries as a ramp of `size` entries, read with linear interpolation.
std::vector<std::uint16_t> ramp(const float* table, std::uint32_t count, std::size_t size)
{
    std::vector<std::uint16_t> out(size);
    // Equal lengths copy entry for entry; a ramp under two entries also copies, reading only the
    // table's first `size` entries.
    if (size == count || size < 2) {
        for (std::size_t i = 0; i < size; ++i)
            out[i] = level(table[i]);
        return out;
    }
    // Maps the ends onto the ends: count 3, size 5 gives step 0.5, so entry 3 lies at 1.5, halfway
    // between table[1] and table[2]; the last entry lands exactly on table[count - 1], where k2 is
    // clamped to k.
    const double step = double(count - 1) / double(size - 1);
    for (std::size_t i = 0; i < size; ++i) {
        const double x = double(i) * step;
        // Clamps k in case rounding pushes x past the last index.
        const std::size_t k = std::min(std::size_t(x), std::size_t(count - 1));
        const std::size_t k2 = std::min(k + 1, std::size_t(count - 1));
        const double a = table[k], b = table[k2];
        out[i] = level(a + (b - a) * (x - double(k)));
    }
    return out;
}

} // namespace

// Read from the snapshot without a server request: the CRTC's ramp size, 0 when the output is not
// online or has no CRTC.
std::uint32_t X11TransferTables::capacity(DisplayID display)
{
    auto snap = connection_.snapshot();
    const RandrOutput* o = snap ? snap->online(display) : nullptr;
    const RandrCrtc* crtc = o ? snap->crtcOf(*o) : nullptr;
    return crtc ? crtc->gammaSize : 0;
}

std::int32_t X11TransferTables::read(DisplayID display, std::uint32_t capacity, float* red, float* green, float* blue,
                                     std::uint32_t* count)
{
    const std::uint32_t crtc = crtcOf(connection_, display);
    // A display without a CRTC of its own, offline or virtual, counts as an illegal argument, as
    // do null outputs.
    if (!crtc || !red || !green || !blue || !count)
        return kIllegalArgument;
    std::optional<GammaRamps> ramps;
    {
        auto lock = connection_.lock();
        ramps = currentRamps(connection_.raw(), crtc);
    }
    if (!ramps)
        return kFailure;
    // Copies at most `capacity` entries and reports how many: a 256-entry ramp read with capacity
    // 100 gives count 100, the rest dropped.
    const std::size_t copied = std::min<std::size_t>(ramps->red.size(), capacity);
    for (std::size_t i = 0; i < copied; ++i) {
        red[i] = float(ramps->red[i] / kFullScale);
        green[i] = float(ramps->green[i] / kFullScale);
        blue[i] = float(ramps->blue[i] / kFullScale);
    }
    *count = std::uint32_t(copied);
    return kSuccess;
}

std::int32_t X11TransferTables::install(DisplayID display, std::uint32_t count, const float* red, const float* green,
                                        const float* blue)
{
    if (!red || !green || !blue || count < kMinEntries || count > kMaxEntries)
        return kIllegalArgument;
    // Held across the read of the current ramps and the set, so two installs cannot both take each
    // other's result as the original.
    std::lock_guard serial(mutex_);
    const std::uint32_t crtc = crtcOf(connection_, display);
    if (!crtc)
        return kIllegalArgument;
    std::optional<GammaRamps> now;
    {
        auto lock = connection_.lock();
        now = currentRamps(connection_.raw(), crtc);
    }
    if (!now)
        return kFailure;
    // The target length is the CRTC's ramp as the server reports it now.
    const std::size_t size = now->red.size();
    // A CRTC without a ramp has no table to install.
    if (size == 0)
        return kIllegalArgument;
    const GammaRamps wanted{ramp(red, count, size), ramp(green, count, size), ramp(blue, count, size)};

    auto it = held_.find(crtc);
    // Only the first install that changes the ramps records them; one that sets what is already
    // shown records nothing.
    if (it == held_.end() && wanted != *now) {
        // A refusal leaves the ramps and the record untouched.
        if (heldCallback_ && !heldCallback_(display, crtc, *now))
            return kInvalidOperation;
        it = held_.emplace(crtc, Held{display, *now}).first;
    }

    bool ok = false;
    {
        auto lock = connection_.lock();
        ok = setRamps(connection_.raw(), crtc, wanted);
    }
    if (!ok)
        return kFailure;

    // Once the ramps are back to the recorded original the record is dropped and `released` runs,
    // still under the mutex, which is why the callbacks may not call back into this object.
    if (it != held_.end() && wanted == it->second.original) {
        const DisplayID output = it->second.output;
        held_.erase(it);
        if (releasedCallback_)
            releasedCallback_(output, crtc);
    }
    return kSuccess;
}

void X11TransferTables::setHoldCallbacks(HeldCallback held, ReleasedCallback released)
{
    // Under the same mutex, so no install sees one new callback alongside an old one.
    std::lock_guard serial(mutex_);
    heldCallback_ = std::move(held);
    releasedCallback_ = std::move(released);
}

} // namespace vantile::platform::x11

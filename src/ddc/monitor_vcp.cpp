/*
 * Reads and writes a monitor's luminance, contrast and audio volume, switches its input source and
 * reads its capability string over DDC/CI. Each public entry point opens the display's bus through
 * OpenBus, which closes it however the function returns, then works through queryFeature,
 * getMonitorLevel and sendFeature; these send a request, sleep on the shared ddc::clock() and
 * parse the reply. The abort callback is checked before each send and after each wait, so a caller
 * that stops wanting the result ends the exchange at the next step. Every entry point is noexcept
 * and turns any exception into a plain failure.
 */
#include "ddc/monitor_vcp.h"

#include "ddc/ddc_packets.h"
#include "ddc/ddc_timing.h"
#include "ddc/hardware_clock.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vantile {
namespace {

// An empty callback means the caller never aborts; otherwise the work goes on only while it
// returns true.
bool vcpStillWanted(const OVAbortCallback& wanted) { return !wanted || wanted(); }

// Any other code makes the read and write entry points fail before a bus is opened.
bool isAdjustable(std::uint8_t vcp)
{
    return vcp == ddc::kLuminance || vcp == ddc::kContrast || vcp == ddc::kAudioVolume;
}

// NaN, infinities and values outside 0...1 are refused, which keeps roundedShare within the uint16
// range.
bool isVcpFraction(double value) { return std::isfinite(value) && value >= 0 && value <= 1; }

// The bus stays open for one operation and closes however it ends.
struct OpenBus {
    OVMonitorBusPtr bus;
    // Moving the pointer out leaves the member empty, so the bus is handed to OVCloseMonitorBus
    // once.
    ~OpenBus() { OVCloseMonitorBus(std::move(bus)); }
};

template <std::size_t N>
bool send(OVMonitorBus& bus, const std::array<std::uint8_t, N>& payload)
{
    return OVSendMonitorPacket(bus, payload.data(), payload.size());
}

// Example: 0.5 of maximum 100 gives 50; 0.333 of maximum 255 is 84.915, which rounds to 85.
std::uint16_t roundedShare(double value, std::uint16_t maximum)
{
    // Half away from zero; value lies in 0...1, so the result fits.
    return std::uint16_t(std::round(value * maximum));
}

// Collects the string chunk by chunk: each request carries the number of bytes gathered so far as
// its offset, and the loop ends on an empty chunk, a NUL terminator, the deadline or an abort. Any
// failure returns nothing, never a partial string.
std::optional<platform::Bytes> readCapabilities(OVMonitorBus& bus, const OVAbortCallback& wanted)
{
    platform::Bytes text;
    if (!vcpStillWanted(wanted))
        return std::nullopt;
    ddc::HardwareClock& clock = ddc::clock();
    // The deadline covers the whole string and is checked before each chunk, so a chunk already
    // under way may finish past it.
    auto deadline = clock.now() + ddc::timing::kCapabilityReadDeadline;
    for (;;) {
        if (clock.now() >= deadline)
            return std::nullopt;
        auto offset = std::uint16_t(text.size());
        std::optional<std::span<const std::uint8_t>> chunk;
        std::uint8_t reply[ddc::kCapabilityReplyCapacity];
        const auto& waits = ddc::timing::kCapabilityReplyWaits;
        // Each entry in kCapabilityReplyWaits is one attempt with its own wait; a failed send or
        // an unparsable reply moves to the next entry, and a send failure on the last entry gives
        // up at once.
        for (std::size_t attempt = 0; attempt < waits.size() && !chunk; ++attempt) {
            bool last = attempt + 1 == waits.size();
            if (!vcpStillWanted(wanted))
                return std::nullopt;
            if (!send(bus, ddc::capabilitiesRequest(offset))) {
                if (last)
                    return std::nullopt;
                continue;
            }
            clock.sleep(waits[attempt]);
            if (!vcpStillWanted(wanted))
                return std::nullopt;
            // Only the first got bytes are parsed; clearing still keeps an earlier reply's bytes
            // out of the buffer.
            std::memset(reply, 0, sizeof reply);
            std::size_t got = OVReadMonitorPacket(bus, reply, sizeof reply);
            chunk = ddc::parseCapabilityReply(std::span(reply, got), offset);
        }
        // Every attempt ended without a parsed reply.
        if (!chunk)
            return std::nullopt;
        // An empty chunk marks the end of a string that stopped exactly at a chunk boundary.
        if (chunk->empty())
            return text;
        // The cap counts the string's own bytes, not the NUL padding that ends it: a string that
        // fits must not fail because its last chunk is padded past the cap.
        const auto end = std::find(chunk->begin(), chunk->end(), std::uint8_t(0));
        // Example: with 10 bytes gathered and a chunk of two characters followed by NULs, 12 is
        // checked against the cap.
        if (text.size() + std::size_t(end - chunk->begin()) > ddc::kMaxCapabilityLength)
            return std::nullopt;
        if (end != chunk->end()) {
            // The string ends here; only NUL padding may follow it.
            if (std::any_of(end, chunk->end(), [](std::uint8_t b) { return b != 0; }))
                return std::nullopt;
            text.insert(text.end(), chunk->begin(), end);
            return text;
        }
        // A chunk without a NUL is all string, so the next request asks from the new length.
        text.insert(text.end(), chunk->begin(), chunk->end());
        if (!vcpStillWanted(wanted))
            return std::nullopt;
    }
}

} // namespace

namespace ddc {

// Sends Get VCP Feature and tries once for each entry in kFeatureReplyWaits while replies are
// missing or malformed; current and maximum are written only when true is returned.
bool queryFeature(OVMonitorBus& bus, std::uint8_t vcp, const OVAbortCallback& wanted, std::uint16_t& current,
                  std::uint16_t& maximum)
{
    const auto& waits = timing::kFeatureReplyWaits;
    for (std::size_t attempt = 0; attempt < waits.size(); ++attempt) {
        bool last = attempt + 1 == waits.size();
        if (!vcpStillWanted(wanted))
            return false;
        // A failed send skips the wait and moves to the next attempt, except on the last, which
        // ends the query.
        if (!send(bus, getFeatureRequest(vcp))) {
            if (last)
                return false;
            continue;
        }
        clock().sleep(waits[attempt]);
        if (!vcpStillWanted(wanted))
            return false;
        std::uint8_t reply[kFeatureReplyLength] = {};
        std::size_t got = OVReadMonitorPacket(bus, reply, sizeof reply);
        if (auto parsed = parseFeatureReply(std::span(reply, got), vcp)) {
            // A monitor that answers properly but refuses is not asked again.
            if (parsed->result != 0 || parsed->type != 0)
                return false;
            maximum = parsed->maximum;
            current = parsed->current;
            return true;
        }
    }
    return false;
}

// One Set VCP Feature write with no retry or read-back; callers that need confirmation read the
// level again.
bool sendFeature(OVMonitorBus& bus, std::uint8_t vcp, std::uint16_t value)
{
    return send(bus, setFeatureRequest(vcp, value));
}

// For audio volume the VCP version is read as well; from 0x202 on, the reply is read by the
// extended rules recorded in extendedVolume.
std::optional<Level> getMonitorLevel(OVMonitorBus& bus, std::uint8_t vcp, const OVAbortCallback& wanted)
{
    Level level;
    if (!queryFeature(bus, vcp, wanted, level.current, level.maximum))
        return std::nullopt;
    if (vcp == kAudioVolume) {
        std::uint16_t version = 0;
        std::uint16_t ignored = 0;
        if (!queryFeature(bus, kVcpVersion, wanted, version, ignored))
            return std::nullopt;
        // Only versions with a major number of 2 or 3 are accepted for volume.
        if (version < 0x200 || version > 0x3FF)
            return std::nullopt;
        // Example: current 255 and maximum 0 become current 0 (mute) of maximum 254; a current of
        // 0 is refused.
        if (version >= 0x202) {
            if (level.current < 1 || level.current > 255)
                return std::nullopt;
            level.extendedVolume = true;
            if (level.current == 255)
                level.current = 0;
            if (level.maximum < 1 || level.maximum > 254)
                level.maximum = 254;
        }
    }
    // A zero maximum would divide by zero in the callers, so such a level, like one whose current
    // exceeds its maximum, is refused.
    if (level.maximum == 0 || level.current > level.maximum)
        return std::nullopt;
    return level;
}

} // namespace ddc

// value is current over maximum, e.g. 30 of 100 gives 0.3; on failure it is left as it was.
bool OVReadMonitorVCP(DisplayID display, std::uint8_t vcp, const OVAbortCallback& wanted, double& value) noexcept
{
    if (!isAdjustable(vcp))
        return false;
    try {
        if (!vcpStillWanted(wanted))
            return false;
        OpenBus open {OVOpenMonitorBus(display)};
        if (!open.bus)
            return false;
        auto level = ddc::getMonitorLevel(*open.bus, vcp, wanted);
        if (!level)
            return false;
        value = double(level->current) / level->maximum;
        return true;
    } catch (...) {
        return false;
    }
}

// The level is read first so the target is scaled to this monitor's own maximum; a write happens
// only when the target differs, and it is followed by kSetToConfirmingRead and a read-back.
bool OVWriteMonitorVCP(DisplayID display, std::uint8_t vcp, double value, const OVAbortCallback& wanted,
                       double& confirmed) noexcept
{
    if (!isAdjustable(vcp) || !isVcpFraction(value))
        return false;
    try {
        if (!vcpStillWanted(wanted))
            return false;
        OpenBus open {OVOpenMonitorBus(display)};
        if (!open.bus)
            return false;
        OVMonitorBus& bus = *open.bus;
        auto level = ddc::getMonitorLevel(bus, vcp, wanted);
        if (!level)
            return false;
        std::uint16_t target = roundedShare(value, level->maximum);
        // Example: 0.001 of 254 rounds to 0, which would be written as 255 (mute), so a nonzero
        // request becomes 1 instead.
        if (target == 0 && level->extendedVolume && value > 0)
            target = 1;
        // Already at the target: nothing is written, and confirmed reports the level just read.
        if (target == level->current) {
            confirmed = double(level->current) / level->maximum;
            return true;
        }
        // The reads above take time, so the abort callback and the bus's identity are checked
        // again just before writing.
        if (!vcpStillWanted(wanted) || !OVMonitorBusMatches(bus) || !vcpStillWanted(wanted))
            return false;
        std::uint16_t written = target == 0 && level->extendedVolume ? 255 : target;
        if (!ddc::sendFeature(bus, vcp, written))
            return false;
        ddc::clock().sleep(ddc::timing::kSetToConfirmingRead);
        auto after = ddc::getMonitorLevel(bus, vcp, wanted);
        if (!after)
            return false;
        confirmed = double(after->current) / after->maximum;
        // expected is recomputed against the maximum read back; e.g. 0.5 of 100 expects 50 and
        // accepts 49 to 51. confirmed is set even when the check fails.
        int expected = roundedShare(value, after->maximum);
        return std::abs(int(after->current) - expected) <= 1;
    } catch (...) {
        return false;
    }
}

// Switches only while the monitor still reports `expected` as its current input; a `requested`
// outside 1...255 fails before the bus is opened.
bool OVRequestMonitorInput(DisplayID display, std::uint16_t expected, std::uint16_t requested,
                           const OVAbortCallback& wanted) noexcept
{
    if (requested < 1 || requested > 255)
        return false;
    try {
        if (!vcpStillWanted(wanted))
            return false;
        OpenBus open {OVOpenMonitorBus(display)};
        if (!open.bus)
            return false;
        OVMonitorBus& bus = *open.bus;
        std::uint16_t current = 0;
        std::uint16_t maximum = 0;
        if (!ddc::queryFeature(bus, ddc::kInputSource, wanted, current, maximum) || current != expected)
            return false;
        // The monitor is already on the requested input, so success comes without a write.
        if (requested == expected)
            return true;
        if (!OVMonitorBusMatches(bus) || !vcpStillWanted(wanted))
            return false;
        // The result is the send alone; the new input is not read back.
        return ddc::sendFeature(bus, ddc::kInputSource, requested);
    } catch (...) {
        return false;
    }
}

// Requires an input in 1...255 and a VCP version whose high byte is 2 (0x201 passes, 0x300 fails)
// before reading the string; currentInput is set only when the string is returned.
std::optional<platform::Bytes> OVCopyInputCapabilities(DisplayID display, const OVAbortCallback& wanted,
                                                       std::uint16_t& currentInput) noexcept
{
    try {
        if (!vcpStillWanted(wanted))
            return std::nullopt;
        OpenBus open {OVOpenMonitorBus(display)};
        if (!open.bus)
            return std::nullopt;
        OVMonitorBus& bus = *open.bus;
        std::uint16_t input = 0;
        std::uint16_t version = 0;
        std::uint16_t ignored = 0;
        if (!ddc::queryFeature(bus, ddc::kInputSource, wanted, input, ignored) || input < 1 || input > 255)
            return std::nullopt;
        if (!ddc::queryFeature(bus, ddc::kVcpVersion, wanted, version, ignored) || version >> 8 != 2)
            return std::nullopt;
        auto text = readCapabilities(bus, wanted);
        if (text)
            currentInput = input;
        return text;
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace vantile

#pragma once

#include "picture/display_connection_id.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>

namespace vantile {

// One hardware operation's claim on a feature of a display: 0x10 brightness, 0x12 contrast,
// 0x62 volume, 0xF3 input list, 0x60 input switch. A newer ticket of the feature makes it stale.
struct AdjustmentTicket {
    std::uint8_t feature = 0;
    std::uint64_t sequence = 0;
    bool operator==(const AdjustmentTicket&) const = default;
};

namespace feature {
inline constexpr std::uint8_t kBrightness = 0x10;
inline constexpr std::uint8_t kInputList = 0xF3;
inline constexpr std::uint8_t kInputSwitch = 0x60;
} // namespace feature

// The record that the main thread and the hardware queue share for one display entry. Its
// identity never changes; `live` and the revisions are read and written under its lock only.
class BrightnessConnection {
public:
    explicit BrightnessConnection(DisplayConnectionID identity) : identity_(std::move(identity)) { }

    const DisplayConnectionID& identity() const { return identity_; }

    // A ticket that makes every older one of the feature stale.
    AdjustmentTicket supersedeWrites(std::uint8_t feature);
    // Makes the ticket stale, if it is still the newest; safe from any thread.
    void cancel(const AdjustmentTicket& ticket);
    // The operation is still wanted: the entry lives, the ticket (if any) is the newest of its
    // feature, and the same physical display is still online under the identifier. The
    // identity is checked outside the lock, since it asks the display services.
    bool matches(const std::optional<AdjustmentTicket>& ticket);
    void retire();
    bool live();

private:
    const DisplayConnectionID identity_;
    std::mutex lock_;
    bool live_ = true;
    std::map<std::uint8_t, std::uint64_t> revisions_;
};

} // namespace vantile

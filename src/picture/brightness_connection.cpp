/*
 * Keeps, under one mutex, whether a display entry is still live and the newest ticket number for
 * each feature, so queued hardware work can tell whether it is still wanted.
 */
#include "picture/brightness_connection.h"

namespace vantile {

AdjustmentTicket BrightnessConnection::supersedeWrites(std::uint8_t feature)
{
    std::lock_guard guard(lock_);
    std::uint64_t& revision = revisions_[feature];
    // Numbers start at 1 for each feature, and each call returns the next one, so only the latest
    // ticket equals the stored value.
    ++revision;
    return {feature, revision};
}

void BrightnessConnection::cancel(const AdjustmentTicket& ticket)
{
    std::lock_guard guard(lock_);
    auto it = revisions_.find(ticket.feature);
    if (it != revisions_.end() && it->second == ticket.sequence)
        it->second = ticket.sequence + 1;
}

bool BrightnessConnection::matches(const std::optional<AdjustmentTicket>& ticket)
{
    {
        std::lock_guard guard(lock_);
        if (!live_)
            return false;
        if (ticket) {
            auto it = revisions_.find(ticket->feature);
            if (it == revisions_.end() || it->second != ticket->sequence)
                return false;
        }
    }
    const std::optional<DisplayConnectionID> now = DisplayConnectionID::of(identity_.display);
    return now && *now == identity_;
}

void BrightnessConnection::retire()
{
    std::lock_guard guard(lock_);
    live_ = false;
}

bool BrightnessConnection::live()
{
    std::lock_guard guard(lock_);
    return live_;
}

} // namespace vantile

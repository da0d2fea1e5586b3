/*
 * Keeps the guardian's record of what it holds: displays in held_, grouped per change in
 * holdings_, and ids of other kinds in heldKinds_. The public calls take mutex_, and the private
 * helpers run under that lock. Each message goes through ask(), which calls lose() when no reply
 * comes. lose() clears every record at once, so the bookkeeping never outlives the guardian.
 */
#include "platform/desktop/guardian_link.h"

#include "platform/guardian_core.h"

#include <algorithm>
#include <optional>

namespace vantile::platform::desktop {

// Stops at the first refusal; displays held before it stay held and still join the holding below.
bool GuardianLink::hold(const std::vector<DisplayID>& displays)
{
    std::lock_guard guard(mutex_);
    bool ok = true;
    for (DisplayID display : displays)
        if (!hold("hold", display, held_)) {
            ok = false;
            break;
        }
    // One holding of the displays held now (also those of a refused change, which the next
    // settling lets go), joined with every older one they share a display with.
    std::set<DisplayID> holding;
    for (DisplayID display : displays)
        if (held_.contains(display))
            holding.insert(display);
    // Each older holding that shares a display is folded in and removed. For example, {1,2} and
    // {3} with hold of [2,4] leave {3} and {1,2,4}.
    std::erase_if(holdings_, [&](const std::set<DisplayID>& older) {
        if (std::none_of(older.begin(), older.end(), [&](DisplayID d) { return holding.contains(d); }))
            return false;
        holding.insert(older.begin(), older.end());
        return true;
    });
    if (!holding.empty())
        holdings_.push_back(std::move(holding));
    return ok;
}

void GuardianLink::release(const std::vector<DisplayID>& displays)
{
    std::lock_guard guard(mutex_);
    std::vector<std::set<DisplayID>> kept;
    // Every display of a matching holding is released, including ones not named in `displays`.
    for (std::set<DisplayID>& holding : std::exchange(holdings_, {})) {
        if (std::none_of(displays.begin(), displays.end(), [&](DisplayID d) { return holding.contains(d); })) {
            kept.push_back(std::move(holding));
            continue;
        }
        for (DisplayID display : holding)
            release("release", display, held_);
    }
    // Untouched holdings are put back only while the channel is open; otherwise they stay cleared,
    // as lose() leaves them.
    if (channel_.open())
        holdings_ = std::move(kept);
}

void GuardianLink::settle()
{
    std::lock_guard guard(mutex_);
    // Iterates a copy because held_ shrinks in the loop, and ask() may clear it through lose().
    const std::set<DisplayID> held = held_;
    for (DisplayID display : held) {
        if (!channel_.open())
            return;
        // A yes means the display shows its held state again, so it is dropped locally with no
        // release message.
        if (!ask("settle", display))
            continue;
        held_.erase(display);
        for (std::set<DisplayID>& holding : holdings_)
            holding.erase(display);
        std::erase_if(holdings_, [](const std::set<DisplayID>& holding) { return holding.empty(); });
    }
}

bool GuardianLink::hold(const std::string& kind, std::uint32_t id)
{
    std::lock_guard guard(mutex_);
    // The verb joins "hold" and the kind, e.g. "hold-ramp"; indexing creates the kind's set when
    // absent.
    return hold("hold" + kind, id, heldKinds_[kind]);
}

void GuardianLink::release(const std::string& kind, std::uint32_t id)
{
    std::lock_guard guard(mutex_);
    release("release" + kind, id, heldKinds_[kind]);
}

bool GuardianLink::hold(const std::string& verb, std::uint32_t id, std::set<std::uint32_t>& held)
{
    // Held already: the guardian still hears of it, to take in what others changed since.
    if (held.contains(id)) {
        // Answers true whatever the guardian replies.
        if (channel_.open())
            ask(verb, id);
        return true;
    }
    if (!channel_.start())
        return false;
    if (!ask(verb, id)) {
        // A guardian that ended with its server (a compositor restarted) while it held nothing
        // is replaced once.
        if (channel_.open() || !channel_.start() || !ask(verb, id))
            return false;
    }
    held.insert(id);
    return true;
}

void GuardianLink::release(const std::string& verb, std::uint32_t id, std::set<std::uint32_t>& held)
{
    // Nothing is sent for an id that was not held.
    if (held.erase(id) && channel_.open())
        ask(verb, id);
}

bool GuardianLink::ask(const std::string& verb, std::uint32_t id)
{
    const std::optional<char> reply = channel_.ask(verb.c_str(), id);
    if (!reply)
        lose();
    // Any reply other than kYes, including none, counts as no.
    return reply == guardian::kYes;
}

void GuardianLink::lose()
{
    bool holding = !held_.empty();
    for (const auto& entry : heldKinds_)
        holding = holding || !entry.second.empty();
    // The channel is told whether anything was held before the records are forgotten.
    channel_.lose(holding);
    held_.clear();
    holdings_.clear();
    heldKinds_.clear();
}

} // namespace vantile::platform::desktop

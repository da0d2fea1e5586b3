/*
 * Adapts the shared guardian holdings to KDE outputs: look reads an output after a roundtrip,
 * rebase reconciles held fields with later changes, and restore applies all held states as one
 * configuration.
 */
#include "platform/kde/kde_held_outputs.h"

#include <map>
#include <vector>

namespace vantile::platform::kde {

std::optional<HeldOutput> KdeHeldOutputs::look(std::uint32_t id)
{
    connection_.roundtrip();
    auto snap = connection_.snapshot();
    return snap ? heldState(*snap, id) : std::nullopt;
}

void KdeHeldOutputs::rebase(HeldOutput& before, const HeldOutput& ours, const HeldOutput& now) const
{
    // When the enabled state has changed since ours, the whole present state becomes the new
    // before.
    if (now.enabled != ours.enabled) {
        before = now;
        return;
    }
    rebaseFields(before, ours, now, &HeldOutput::mode, &HeldOutput::scale, &HeldOutput::x, &HeldOutput::y,
                 &HeldOutput::main);
}

void KdeHeldOutputs::restore(const Table& table)
{
    std::map<DisplayID, HeldOutput> held;
    for (const auto& [id, entry] : table)
        held[id] = entry.before;
    // Another client's change between reading the outputs and applying makes the compositor
    // refuse: read again and retry a few times.
    for (int attempt = 0; attempt < 3; ++attempt) {
        connection_.roundtrip();
        auto snap = connection_.snapshot();
        if (!snap)
            return;
        std::optional<std::vector<DisplayID>> order;
        const auto settings = restoring(*snap, held, &order);
        // Stops when nothing needs changing, or when the apply did anything other than fail.
        if ((settings.empty() && !order) || connection_.apply(settings, order) != OutputConnection::Outcome::Failed)
            return;
    }
}

} // namespace vantile::platform::kde

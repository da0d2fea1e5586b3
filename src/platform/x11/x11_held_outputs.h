#pragma once

#include "platform/guardian_holdings.h"

#include "platform/x11/randr_connection.h"
#include "platform/x11/x11_configurator.h"

#include <cstdint>
#include <map>
#include <optional>

namespace vantile::platform::x11 {

// What one output shows.
struct ShownOutput {
    bool on = false;
    std::uint32_t mode = 0;
    int x = 0;
    int y = 0;
    std::uint16_t rotation = 1;
    DisplayID mirror = 0;
    bool primary = false;
    bool operator==(const ShownOutput&) const = default;
};

// The guardian's outputs: what each showed right before the application-only changes of it in
// force.
class X11HeldOutputs final : public GuardianHoldings<ShownOutput> {
public:
    X11HeldOutputs(RandrConnection& connection, X11Configurator& configurator);

    // What an output shows, and the settings that put back what `held` holds: read from a
    // snapshot alone, so any snapshot can be tried without a server.
    static std::optional<ShownOutput> lookOf(const RandrSnapshot& snap, DisplayID id);
    static std::map<DisplayID, X11Configurator::Pending> restoring(const RandrSnapshot& snap, const Table& held);

protected:
    std::optional<ShownOutput> look(std::uint32_t id) override;
    // In what a restore would put back (not the rotation); an output gone counts as off.
    bool showsHeld(const ShownOutput& h, const std::optional<ShownOutput>& now) const override;
    void restore(const Table& held) override;
    void rebase(ShownOutput& before, const ShownOutput& ours, const ShownOutput& now) const override;

private:

    RandrConnection& connection_;
    X11Configurator& configurator_;
};

} // namespace vantile::platform::x11

#pragma once

#include "platform/guardian_holdings.h"

#include "platform/kde/kde_guardian.h"
#include "platform/kde/output_connection.h"

#include <cstdint>
#include <optional>

namespace vantile::platform::kde {

// The guardian's outputs: what each showed right before the application's change of it.
class KdeHeldOutputs final : public GuardianHoldings<HeldOutput> {
public:
    explicit KdeHeldOutputs(OutputConnection& connection) : connection_(connection) { }

protected:
    std::optional<HeldOutput> look(std::uint32_t id) override;
    void restore(const Table& table) override;
    void rebase(HeldOutput& before, const HeldOutput& ours, const HeldOutput& now) const override;

private:
    OutputConnection& connection_;
};

} // namespace vantile::platform::kde

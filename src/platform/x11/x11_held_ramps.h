#pragma once

#include "platform/guardian_holdings.h"

#include "platform/x11/randr_connection.h"
#include "platform/x11/x11_transfer_tables.h"

#include <cstdint>
#include <optional>

namespace vantile::platform::x11 {

// The guardian's gamma ramps: those of each CRTC before the application's first install.
class X11HeldRamps final : public GuardianHoldings<GammaRamps> {
public:
    explicit X11HeldRamps(RandrConnection& connection) : connection_(connection) { }

protected:
    std::optional<GammaRamps> look(std::uint32_t crtc) override;
    // The ramps go back to their CRTCs, wherever the outputs are now; a CRTC whose ramp has
    // another length since is left alone.
    void restore(const Table& held) override;

private:
    RandrConnection& connection_;
};

} // namespace vantile::platform::x11

#pragma once

#include "platform/guardian_holdings.h"

#include "platform/x11/randr_connection.h"

#include <cstdint>
#include <optional>

namespace vantile::platform::x11 {

// The guardian's virtual screens: by the name atom of each monitor, whether it was there before
// the application made it (it never is: the application picks a name no monitor has).
class X11HeldMonitors final : public GuardianHoldings<bool> {
public:
    explicit X11HeldMonitors(RandrConnection& connection) : connection_(connection) { }

protected:
    std::optional<bool> look(std::uint32_t atom) override;
    // The monitors the application made go, and the screen shrinks back.
    void restore(const Table& held) override;

private:
    RandrConnection& connection_;
};

} // namespace vantile::platform::x11

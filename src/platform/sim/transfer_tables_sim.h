#pragma once

#include "platform/hdr_switch.h"
#include "platform/sim/world.h"
#include "platform/transfer_tables.h"

namespace vantile::platform::sim {

// The transfer tables of a world's displays. Calls enter the world as "transferCapacity"
// (an injected code is answered as the capacity), "transferRead" and "transferInstall" (an
// injected code is answered), each with the display. An install becomes a write of this
// process for the application only that shows at once, so it vanishes with the process.
class SimTransferTables final : public TransferTables {
public:
    explicit SimTransferTables(World& world) : world_(world) { }

    std::uint32_t capacity(DisplayID display) override;
    std::int32_t read(DisplayID display, std::uint32_t capacity, float* red, float* green, float* blue,
                      std::uint32_t* count) override;
    std::int32_t install(DisplayID display, std::uint32_t count, const float* red, const float* green,
                         const float* blue) override;

private:
    World& world_;
};

// The native HDR switch of a world's displays. Calls enter the world as "hdrSupports" and
// "hdrIsEnabled" (an injected code is answered as the result) and "hdrSetEnabled" (an injected
// code is answered), each with the display. An accepted switch becomes a write for the login
// session that shows after the display's switch delay.
class SimHDRSwitch final : public HDRSwitch {
public:
    explicit SimHDRSwitch(World& world) : world_(world) { }

    std::int32_t supportsHDR(DisplayID display) override;
    std::int32_t isHDREnabled(DisplayID display) override;
    std::int32_t setHDREnabled(DisplayID display, bool enabled) override;

private:
    World& world_;
};

} // namespace vantile::platform::sim

#pragma once

#include "platform/display_services.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

namespace vantile {

using platform::DisplayID;

// An I2C bus opened for one external display. Destroying it closes the connection, so every
// path releases it exactly once.
struct OVMonitorBus {
    DisplayID display = 0;
    std::uint32_t vendor = 0;
    std::uint32_t model = 0;
    std::uint32_t serial = 0;
    platform::OwnedConnection connection;
    std::uint32_t replyType = 0; // transaction type of DDC/CI reads: simple or DDC/CI reply
};
using OVMonitorBusPtr = std::unique_ptr<OVMonitorBus>;

// The one bus that answers with the display's EDID, or nothing: for a built-in display, an
// unusable or duplicated identity, no such bus, or more than one.
OVMonitorBusPtr OVOpenMonitorBus(DisplayID display) noexcept;
// Whether the bus still belongs to its display.
bool OVMonitorBusMatches(const OVMonitorBus& bus) noexcept;
void OVCloseMonitorBus(OVMonitorBusPtr bus) noexcept;
// One DDC/CI write of up to 39 payload bytes; the host address is put in front.
bool OVSendMonitorPacket(OVMonitorBus& bus, const std::uint8_t* bytes, std::size_t length) noexcept;
// One DDC/CI read: the number of bytes read (never more than the capacity), 0 on failure.
std::size_t OVReadMonitorPacket(OVMonitorBus& bus, std::uint8_t* buffer, std::size_t capacity) noexcept;
// The EDID of the display's matched bus; this layer answers nothing for every display.
std::optional<platform::Bytes> OVCopyMatchedEDID(DisplayID display) noexcept;

namespace ddc {
// Exactly one online display carries these numbers, and it is `display`; the online count
// did not change while they were compared.
bool isUniqueOnline(DisplayID display, std::uint32_t vendor, std::uint32_t model, std::uint32_t serial);
// One of the display's framebuffers has a bus that this user may not open: the person can fix
// that, so the display's DDC/CI is not silently passed over. Opens, but never uses, its buses.
bool monitorBusDenied(DisplayID display) noexcept;
// The bus answers at the EDID address with the record's identity.
bool portMatches(const OVMonitorBus& bus);
// The reply type an interface's transaction-types property asks for.
std::uint32_t replyTypeFor(const platform::Value& transactionTypes);
} // namespace ddc

} // namespace vantile

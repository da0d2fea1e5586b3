#pragma once

#include "platform/edid_facts.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

// DDC/CI framing, as bytes.
namespace vantile::ddc {

// Addresses in the 8-bit form the I2C interface takes.
constexpr std::uint8_t kMonitorWriteAddress = 0x6E;
constexpr std::uint8_t kMonitorReadAddress = 0x6F;
constexpr std::uint8_t kHostAddress = 0x51; // first byte of every request; sub-address of every reply read
constexpr std::uint8_t kEdidWriteAddress = 0xA0;
constexpr std::uint8_t kEdidReadAddress = 0xA1;

constexpr std::size_t kMaxPayload = 39;
constexpr std::size_t kEdidLength = platform::kEdidBlock; // the base block is read
constexpr std::size_t kFeatureReplyLength = 11;
constexpr std::size_t kCapabilityReplyCapacity = 38;
constexpr std::size_t kMaxCapabilityLength = 4096;

// VCP codes.
constexpr std::uint8_t kLuminance = 0x10;
constexpr std::uint8_t kContrast = 0x12;
constexpr std::uint8_t kInputSource = 0x60;
constexpr std::uint8_t kAudioVolume = 0x62;
constexpr std::uint8_t kVcpVersion = 0xDF;

// Request checksum: XOR of the monitor's address, the host address and the payload bytes.
std::uint8_t requestChecksum(std::span<const std::uint8_t> payload);
// Reply checksum: XOR of 0x50 and the reply bytes.
std::uint8_t replyChecksum(std::span<const std::uint8_t> reply);

// Payloads for OVSendMonitorPacket, which adds the host address.
std::array<std::uint8_t, 4> getFeatureRequest(std::uint8_t vcp);
std::array<std::uint8_t, 6> setFeatureRequest(std::uint8_t vcp, std::uint16_t value);
std::array<std::uint8_t, 5> capabilitiesRequest(std::uint16_t offset);

struct FeatureReply {
    std::uint8_t result = 0;
    std::uint8_t type = 0;
    std::uint16_t maximum = 0;
    std::uint16_t current = 0;
};
// A Get VCP Feature reply for `vcp`, when the bytes that arrived are well-formed.
std::optional<FeatureReply> parseFeatureReply(std::span<const std::uint8_t> received, std::uint8_t vcp);
// The chunk a capabilities reply for `offset` carries, when the bytes that arrived are
// acceptable; it points into `received`.
std::optional<std::span<const std::uint8_t>> parseCapabilityReply(std::span<const std::uint8_t> received,
                                                                   std::uint16_t offset);

} // namespace vantile::ddc

/*
 * Builds DDC/CI request payloads with their checksums and checks the replies that come back. The
 * host address is not part of a payload, but it still enters the request checksum.
 */
#include "ddc/ddc_packets.h"

namespace vantile::ddc {

std::uint8_t requestChecksum(std::span<const std::uint8_t> payload)
{
    // The checksum starts from both addresses, so it covers bytes that the caller of
    // OVSendMonitorPacket never passes in.
    std::uint8_t x = kMonitorWriteAddress ^ kHostAddress;
    for (std::uint8_t b : payload)
        x ^= b;
    return x;
}

std::uint8_t replyChecksum(std::span<const std::uint8_t> reply)
{
    std::uint8_t x = 0x50;
    for (std::uint8_t b : reply)
        x ^= b;
    return x;
}

std::array<std::uint8_t, 4> getFeatureRequest(std::uint8_t vcp)
{
    std::array<std::uint8_t, 4> p {0x82, 0x01, vcp, 0};
    p[3] = requestChecksum(std::span(p).first(3));
    return p;
}

std::array<std::uint8_t, 6> setFeatureRequest(std::uint8_t vcp, std::uint16_t value)
{
    // The value is sent high byte first: 300 is sent as 0x01 then 0x2C.
    std::array<std::uint8_t, 6> p {0x84, 0x03, vcp, std::uint8_t(value >> 8), std::uint8_t(value), 0};
    p[5] = requestChecksum(std::span(p).first(5));
    return p;
}

std::array<std::uint8_t, 5> capabilitiesRequest(std::uint16_t offset)
{
    std::array<std::uint8_t, 5> p {0x83, 0xF3, std::uint8_t(offset >> 8), std::uint8_t(offset), 0};
    p[4] = requestChecksum(std::span(p).first(4));
    return p;
}

std::optional<FeatureReply> parseFeatureReply(std::span<const std::uint8_t> r, std::uint8_t vcp)
{
    // A reply must be exactly kFeatureReplyLength bytes, and its checksum over the first ten bytes
    // must equal r[10]. Any mismatch, including a reply for another VCP code, gives nullopt.
    if (r.size() != kFeatureReplyLength || r[0] != kMonitorWriteAddress || r[1] != 0x88 || r[2] != 0x02 || r[4] != vcp
        || replyChecksum(r.first(10)) != r[10])
        return std::nullopt;
    // r[3] is the result and r[5] the type; maximum and current are each read as two big-endian
    // bytes.
    return FeatureReply {r[3], r[5], std::uint16_t(r[6] << 8 | r[7]), std::uint16_t(r[8] << 8 | r[9])};
}

std::optional<std::span<const std::uint8_t>> parseCapabilityReply(std::span<const std::uint8_t> r,
                                                                   std::uint16_t offset)
{
    if (r.size() < 6 || r[0] != kMonitorWriteAddress || !(r[1] & 0x80))
        return std::nullopt;
    // The low seven bits of r[1] count the bytes after it, excluding the checksum. n must be 3 to
    // 35, and the checksum sits at r[n + 2].
    std::size_t n = r[1] & 0x7F;
    if (n < 3 || n > 35 || r.size() < n + 3 || r[2] != 0xE3 || r[3] != std::uint8_t(offset >> 8)
        || r[4] != std::uint8_t(offset) || replyChecksum(r.first(n + 2)) != r[n + 2])
        return std::nullopt;
    // The chunk follows the five header bytes and holds n - 3 bytes. With n = 35 it holds 32
    // bytes, from a reply of 38 bytes. The span points into r, so r must outlive it.
    return r.subspan(5, n - 3);
}

} // namespace vantile::ddc

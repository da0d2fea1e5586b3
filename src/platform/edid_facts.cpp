/*
 * Reads facts from EDID bytes. hasEdidHeader and edidBlockSumIsRight are the basic checks;
 * readEdid needs only the header and takes the identity and a name. checkedEdidIdentity also needs
 * a right first-block sum. wholeEdidProblem checks the whole structure in a fixed order and
 * reports the first fault it finds.
 */
#include "platform/edid_facts.h"

#include <algorithm>

namespace vantile::platform {
namespace {

constexpr std::uint8_t kHeader[8] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};

// Vendor big-endian, model and serial little-endian.
EdidIdentity identityOf(std::span<const std::uint8_t> e)
{
    // Callers must ensure at least 16 bytes; each caller does so through hasEdidHeader.
    return {std::uint32_t(e[8]) << 8 | e[9], std::uint32_t(e[10]) | std::uint32_t(e[11]) << 8,
            std::uint32_t(e[12]) | std::uint32_t(e[13]) << 8 | std::uint32_t(e[14]) << 16 | std::uint32_t(e[15]) << 24};
}

} // namespace

bool hasEdidHeader(std::span<const std::uint8_t> edid)
{
    return edid.size() >= kEdidBlock && std::equal(std::begin(kHeader), std::end(kHeader), edid.begin());
}

bool edidBlockSumIsRight(std::span<const std::uint8_t> block)
{
    if (block.size() < kEdidBlock)
        return false;
    std::uint8_t sum = 0;
    for (std::size_t i = 0; i < kEdidBlock; ++i)
        sum = std::uint8_t(sum + block[i]);
    return sum == 0;
}

std::optional<EdidFacts> readEdid(std::span<const std::uint8_t> edid)
{
    if (!hasEdidHeader(edid))
        return std::nullopt;
    EdidFacts facts;
    static_cast<EdidIdentity&>(facts) = identityOf(edid);
    // Walks the 18-byte slots at 54, 72, 90 and 108; the first slot whose leading bytes match
    // supplies the name.
    for (std::size_t at = 54; at + 18 <= 126; at += 18) {
        if (edid[at] != 0 || edid[at + 1] != 0 || edid[at + 2] != 0 || edid[at + 3] != 0xFC)
            continue;
        std::string name;
        // The name stops at a newline, a NUL or the slot's end, and trailing spaces are then cut.
        for (std::size_t i = at + 5; i < at + 18 && edid[i] != 0x0A && edid[i] != 0; ++i)
            name.push_back(char(edid[i]));
        while (!name.empty() && name.back() == ' ')
            name.pop_back();
        facts.name = name;
        break;
    }
    return facts;
}

std::optional<EdidIdentity> checkedEdidIdentity(std::span<const std::uint8_t> edid)
{
    if (!hasEdidHeader(edid) || !edidBlockSumIsRight(edid))
        return std::nullopt;
    return identityOf(edid);
}

std::optional<EdidProblem> wholeEdidProblem(std::span<const std::uint8_t> edid, bool versionOne)
{
    // Size is checked first, so the later byte reads stay in range.
    if (edid.size() < kEdidBlock || edid.size() > kEdidLargest || edid.size() % kEdidBlock != 0)
        return EdidProblem{EdidFault::Blocks};
    if (!hasEdidHeader(edid))
        return EdidProblem{EdidFault::Header};
    // With versionOne, byte 18 must be 1 and byte 19 at most 4.
    if (versionOne && (edid[18] != 1 || edid[19] > 4))
        return EdidProblem{EdidFault::Version};
    // Byte 126 counts the blocks after the first; the length must match it exactly.
    if (edid.size() != kEdidBlock * (std::size_t(edid[126]) + 1))
        return EdidProblem{EdidFault::Extensions};
    for (std::size_t block = 0; block < edid.size() / kEdidBlock; ++block)
        if (!edidBlockSumIsRight(edid.subspan(block * kEdidBlock, kEdidBlock)))
            return EdidProblem{EdidFault::Checksum, block};
    return std::nullopt;
}

} // namespace vantile::platform

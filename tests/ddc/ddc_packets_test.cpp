/*
 * Checks the DDC packet builders and parsers byte for byte. Requests are compared against fixed
 * encodings and their checksums, and feature replies against one worked reply and single-byte
 * corruptions of it. Capability replies are built by capsReply with chosen offsets and data
 * lengths. Corrupted copies recompute their checksum with replyChecksum, so that only the named
 * flaw is under test.
 */
#include "ddc/ddc_packets.h"

#include <gtest/gtest.h>

#include <vector>

namespace vantile::ddc {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Turns a builder's fixed-size array into a vector so gtest can compare and print it.
template <std::size_t N>
Bytes bytes(const std::array<std::uint8_t, N>& a)
{
    return Bytes(a.begin(), a.end());
}

TEST(Packets, RequestsFromWorkedBytes)
{
    // The host address 0x51 is put in front by the send; it counts in the checksum.
    EXPECT_EQ(bytes(getFeatureRequest(0x10)), (Bytes {0x82, 0x01, 0x10, 0xAC}));
    // 0xBC is 0x6E ^ 0x51 ^ 0x82 ^ 0x01, the fixed bytes around the code; for code 0x10 that gives
    // the 0xAC above.
    for (int vcp : {0x00, 0x10, 0x12, 0x60, 0x62, 0xDF, 0xFF})
        EXPECT_EQ(getFeatureRequest(std::uint8_t(vcp))[3], vcp ^ 0xBC);
    // Likewise 0xB8 is 0x6E ^ 0x51 ^ 0x84 ^ 0x03, and 0x4F below is 0x6E ^ 0x51 ^ 0x83 ^ 0xF3; the
    // value and the offset go high byte first.
    EXPECT_EQ(bytes(setFeatureRequest(0x10, 0x0032)), (Bytes {0x84, 0x03, 0x10, 0x00, 0x32, 0x10 ^ 0x00 ^ 0x32 ^ 0xB8}));
    EXPECT_EQ(bytes(setFeatureRequest(0x62, 0x01FF)), (Bytes {0x84, 0x03, 0x62, 0x01, 0xFF, 0x62 ^ 0x01 ^ 0xFF ^ 0xB8}));
    EXPECT_EQ(bytes(capabilitiesRequest(0)), (Bytes {0x83, 0xF3, 0x00, 0x00, 0x4F}));
    EXPECT_EQ(bytes(capabilitiesRequest(0x0120)), (Bytes {0x83, 0xF3, 0x01, 0x20, 0x01 ^ 0x20 ^ 0x4F}));
}

TEST(Packets, FeatureReplyFromWorkedBytes)
{
    // Length byte 0x88 is 0x80 with 8 following bytes; maximum 0x0064 is 100 and current 0x0032 is
    // 50, each high byte first.
    const Bytes reply = {0x6E, 0x88, 0x02, 0x00, 0x10, 0x00, 0x00, 0x64, 0x00, 0x32, 0xF2};
    EXPECT_EQ(replyChecksum(std::span(reply).first(10)), 0xF2);
    auto parsed = parseFeatureReply(reply, 0x10);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->result, 0);
    EXPECT_EQ(parsed->type, 0);
    EXPECT_EQ(parsed->maximum, 100);
    EXPECT_EQ(parsed->current, 50);

    // Each flaw alone makes the reply malformed; result and type are read, not judged, here.
    struct Case {
        const char* flaw;
        std::size_t index;
        std::uint8_t value;
        bool fixChecksum;
    } cases[] = {
        {"address", 0, 0x6F, true}, {"length", 1, 0x89, true}, {"opcode", 2, 0x03, true},
        {"echoed code", 4, 0x12, true}, {"checksum", 10, 0xF3, false},
    };
    for (const Case& c : cases) {
        Bytes bad = reply;
        bad[c.index] = c.value;
        // Recomputing the sum keeps the checksum right, so the parse must fail on the changed
        // field alone.
        if (c.fixChecksum)
            bad[10] = replyChecksum(std::span(bad).first(10));
        EXPECT_FALSE(parseFeatureReply(bad, 0x10)) << c.flaw;
    }
    EXPECT_FALSE(parseFeatureReply(std::span(reply).first(10), 0x10)) << "short";
    Bytes longer = reply;
    longer.push_back(0);
    EXPECT_FALSE(parseFeatureReply(longer, 0x10)) << "long";
    EXPECT_FALSE(parseFeatureReply(reply, 0x12)) << "another code asked";

    Bytes refused = reply;
    refused[3] = 0x01;
    refused[10] = replyChecksum(std::span(refused).first(10));
    ASSERT_TRUE(parseFeatureReply(refused, 0x10));
    EXPECT_EQ(parseFeatureReply(refused, 0x10)->result, 1);
}

Bytes capsReply(std::uint16_t offset, const Bytes& data)
{
    // Sized once and filled in place: growing a five-byte vector by insert trips GCC 12's
    // bounds warning at -O2 although the code is sound.
    Bytes r(5 + data.size() + 1);
    r[0] = 0x6E;
    // The length counts the data plus opcode and two offset bytes, flagged with the top bit: 4
    // data bytes give 0x87.
    r[1] = std::uint8_t(0x80 | (data.size() + 3));
    r[2] = 0xE3;
    r[3] = std::uint8_t(offset >> 8);
    r[4] = std::uint8_t(offset);
    std::copy(data.begin(), data.end(), r.begin() + 5);
    r.back() = replyChecksum(std::span(r).first(r.size() - 1));
    return r;
}

TEST(Packets, CapabilityReplies)
{
    Bytes data = {'(', 'v', 'c', 'p'};
    Bytes reply = capsReply(0x20, data);
    auto chunk = parseCapabilityReply(reply, 0x20);
    ASSERT_TRUE(chunk);
    EXPECT_EQ(Bytes(chunk->begin(), chunk->end()), data);

    // Trailing bytes after the checksum are allowed (a simple read clocks out the whole buffer).
    Bytes padded = reply;
    padded.resize(38, 0xFF);
    EXPECT_TRUE(parseCapabilityReply(padded, 0x20));

    ASSERT_TRUE(parseCapabilityReply(capsReply(7, {}), 7));
    EXPECT_TRUE(parseCapabilityReply(capsReply(7, {}), 7)->empty());
    EXPECT_TRUE(parseCapabilityReply(capsReply(0, Bytes(32, 'a')), 0));
    // 33 bytes make a length of 36, one over the 35 that 32 bytes reach.
    EXPECT_FALSE(parseCapabilityReply(capsReply(0, Bytes(33, 'a')), 0)) << "n above 35";
    EXPECT_FALSE(parseCapabilityReply(reply, 0x21)) << "offset";
    EXPECT_FALSE(parseCapabilityReply(std::span(reply).first(reply.size() - 1), 0x20)) << "cut short";
    Bytes badOpcode = reply;
    badOpcode[2] = 0xE4;
    badOpcode.back() = replyChecksum(std::span(badOpcode).first(badOpcode.size() - 1));
    EXPECT_FALSE(parseCapabilityReply(badOpcode, 0x20));
    Bytes badSum = reply;
    badSum.back() ^= 1;
    EXPECT_FALSE(parseCapabilityReply(badSum, 0x20));
    // A zero-length reply with opcode 0xBE is not taken as a chunk, not even an empty one.
    EXPECT_FALSE(parseCapabilityReply(Bytes {0x6E, 0x80, 0xBE, 0, 0, 0}, 0)) << "null message";
    EXPECT_FALSE(parseCapabilityReply(Bytes {0x6E, 0x02, 0xE3, 0, 0, 0}, 0)) << "length without its top bit";
}

} // namespace
} // namespace vantile::ddc

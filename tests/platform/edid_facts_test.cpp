/*
 * Tests the EDID readers on blocks built by sim::makeEdid. readEdid takes a display's identity
 * from the base block, checkedEdidIdentity also requires the base block's checksum, and
 * wholeEdidProblem checks the whole byte string, extensions included. Each table case copies a
 * good EDID, applies one change and states what each reader should answer.
 */
#include "platform/edid_facts.h"

#include "platform/sim/emulated_monitor.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace vantile::platform {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Makes one 128-byte block sum to zero modulo 256. The first 127 bytes are added with wrap-around
// and byte 127 gets the negation, so a sum of 0x10 gives 0xF0. Any case that edits a byte and
// still wants a valid sum must call this afterwards.
void fixChecksum(Bytes& edid, std::size_t block)
{
    std::uint8_t sum = 0;
    for (std::size_t i = 0; i < 127; ++i)
        sum = std::uint8_t(sum + edid[block * 128 + i]);
    edid[block * 128 + 127] = std::uint8_t(-sum);
}

Bytes withExtensions(unsigned count)
{
    Bytes edid = sim::makeEdid(0x5650, 0x273B, 0x01010101);
    // Byte 126 of the base block is the extension count. It is set before the base checksum is
    // made because it is part of that sum.
    edid[126] = std::uint8_t(count);
    fixChecksum(edid, 0);
    for (unsigned block = 1; block <= count; ++block) {
        // Each extension is 128 bytes of 0x02 with its own checksum. The result is (count + 1) ×
        // 128 bytes, with every block valid.
        edid.resize(edid.size() + 128, 0x02);
        fixChecksum(edid, block);
    }
    return edid;
}

TEST(Edid, Identity)
{
    Bytes edid = sim::makeEdid(0x5650, 0x273B, 0x01010101, "Studio");
    auto facts = readEdid(edid);
    ASSERT_TRUE(facts);
    // Vendor big-endian, model and serial little-endian.
    EXPECT_EQ(facts->vendor, 22096u);
    EXPECT_EQ(facts->model, 10043u);
    EXPECT_EQ(facts->serial, 16843009u);
    EXPECT_EQ(facts->name, "Studio");
    // 0x5650 is 22096 and 0x273B is 10043. Bytes 8 and 10 show the byte order: the vendor's high
    // byte comes first, the model's low byte.
    EXPECT_EQ(edid[8], 0x56);
    EXPECT_EQ(edid[10], 0x3B);
    // On a valid block, checkedEdidIdentity gives the same identity as readEdid's facts.
    EXPECT_EQ(checkedEdidIdentity(edid), EdidIdentity(*facts));
}

// Who a display is needs only the header; bytes from a bus also need the base block's sum.
TEST(Edid, WhatEachReaderAccepts)
{
    const Bytes good = sim::makeEdid(0x5650, 0x273B, 0x01010101);
    // identity is whether readEdid should accept the bytes, checked whether checkedEdidIdentity
    // should.
    struct Case {
        const char* what;
        std::function<void(Bytes&)> change;
        bool identity;
        bool checked;
    } cases[] = {
        {"a whole base block", [](Bytes&) {}, true, true},
        {"an extension block is not part of the sum", [](Bytes& e) { e.resize(256, 0x55); }, true, true},
        {"a block cut short", [](Bytes& e) { e.resize(127); }, false, false},
        {"no header", [](Bytes& e) { e[0] = 0x01; e[127] = std::uint8_t(e[127] - 1); }, false, false},
        {"a wrong checksum", [](Bytes& e) { e[20] ^= 0x01; }, true, false},
        {"zeros", [](Bytes& e) { e.assign(128, 0); }, false, false},
    };
    // The no-header case lowers byte 127 by one to offset raising byte 0, so only the header is
    // wrong. The zeros case passes the sum yet lacks the header, so both readers refuse it.
    for (const Case& c : cases) {
        Bytes edid = good;
        c.change(edid);
        EXPECT_EQ(readEdid(edid).has_value(), c.identity) << c.what;
        EXPECT_EQ(checkedEdidIdentity(edid).has_value(), c.checked) << c.what;
    }
}

TEST(Edid, WholeEdidProblems)
{
    // problem is the default answer of wholeEdidProblem. versionOneProblem is its answer with the
    // second argument true, which also refuses a version 2 or revision 5 base block.
    struct Case {
        const char* what;
        std::function<void(Bytes&)> change;
        std::optional<EdidProblem> problem;
        std::optional<EdidProblem> versionOneProblem;
    } cases[] = {
        {"whole, with two extensions", [](Bytes&) {}, std::nullopt, std::nullopt},
        {"half a block more", [](Bytes& e) { e.resize(e.size() + 64); }, EdidProblem{EdidFault::Blocks},
         EdidProblem{EdidFault::Blocks}},
        {"empty", [](Bytes& e) { e.clear(); }, EdidProblem{EdidFault::Blocks}, EdidProblem{EdidFault::Blocks}},
        {"longer than any EDID", [](Bytes& e) { e.resize(257 * 128); }, EdidProblem{EdidFault::Blocks},
         EdidProblem{EdidFault::Blocks}},
        {"no header", [](Bytes& e) { e[7] = 0xFF; }, EdidProblem{EdidFault::Header}, EdidProblem{EdidFault::Header}},
        {"version 2", [](Bytes& e) { e[18] = 2; fixChecksum(e, 0); }, std::nullopt, EdidProblem{EdidFault::Version}},
        {"revision 5", [](Bytes& e) { e[19] = 5; fixChecksum(e, 0); }, std::nullopt, EdidProblem{EdidFault::Version}},
        {"an extension missing", [](Bytes& e) { e.resize(2 * 128); }, EdidProblem{EdidFault::Extensions},
         EdidProblem{EdidFault::Extensions}},
        {"the base block's sum", [](Bytes& e) { e[30] ^= 1; }, EdidProblem{EdidFault::Checksum, 0},
         EdidProblem{EdidFault::Checksum, 0}},
        {"the last block's sum", [](Bytes& e) { e[300] ^= 1; }, EdidProblem{EdidFault::Checksum, 2},
         EdidProblem{EdidFault::Checksum, 2}},
    };
    // Each case starts from 384 bytes, a base block plus two extensions. Byte 300 lies in block 2
    // (300 / 128 = 2) and byte 30 in block 0, the blocks the Checksum problems name. Cutting to
    // 256 bytes leaves whole blocks but one fewer than byte 126 promises.
    for (const Case& c : cases) {
        Bytes edid = withExtensions(2);
        c.change(edid);
        EXPECT_EQ(wholeEdidProblem(edid), c.problem) << c.what;
        EXPECT_EQ(wholeEdidProblem(edid, true), c.versionOneProblem) << c.what;
    }
}

} // namespace
} // namespace vantile::platform

#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

// The one reader of EDID bytes. What a caller may take from them depends on what it does:
// - who a display is (its identity numbers and name) needs only the base block's header: the
//   system hands over what the display reports, and a display whose EDID has a bad checksum
//   still works and must keep its name and key (readEdid);
// - bytes read across a bus to pick the display they came from also need the base block's
//   checksum, since a garbled transfer must not match a display (checkedEdidIdentity);
// - a whole EDID that is handed on (shown, saved, put in an override) needs every block it
//   announces, each with its checksum (wholeEdidProblem).
namespace vantile::platform {

constexpr std::size_t kEdidBlock = 128;
// A base block and at most 255 extension blocks.
constexpr std::size_t kEdidLargest = 256 * kEdidBlock;

struct EdidIdentity {
    std::uint32_t vendor = 0; // the packed three-letter maker code
    std::uint32_t model = 0;
    std::uint32_t serial = 0;
    bool operator==(const EdidIdentity&) const = default;
};

struct EdidFacts : EdidIdentity {
    std::string name; // the monitor name descriptor; empty when there is none
};

// Whether the bytes hold a whole base block that starts with the fixed EDID header.
bool hasEdidHeader(std::span<const std::uint8_t> edid);
// Whether the first 128 bytes sum to 0 modulo 256, as every EDID block's do.
bool edidBlockSumIsRight(std::span<const std::uint8_t> block);

// The identity numbers and monitor name of an EDID's base block; none when it has no header.
std::optional<EdidFacts> readEdid(std::span<const std::uint8_t> edid);
// The identity numbers, when the base block has its header and its checksum is right.
std::optional<EdidIdentity> checkedEdidIdentity(std::span<const std::uint8_t> edid);

enum class EdidFault {
    Blocks,     // not whole 128-byte blocks, or more than an EDID can have
    Header,     // no EDID header
    Version,    // not EDID 1.0 to 1.4 (checked only when asked for)
    Extensions, // the extension count disagrees with the length
    Checksum,   // a block's sum is wrong
};
struct EdidProblem {
    EdidFault fault;
    std::size_t block = 0; // the first block whose checksum is wrong, counted from 0
    bool operator==(const EdidProblem&) const = default;
};
// The first problem of a whole EDID in the order listed; none when it has none.
std::optional<EdidProblem> wholeEdidProblem(std::span<const std::uint8_t> edid, bool versionOne = false);

} // namespace vantile::platform

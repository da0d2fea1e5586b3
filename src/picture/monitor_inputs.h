#pragma once

#include "display/model_picture.h"

#include <QString>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace vantile {

// A cursor over a capability string that moves forward as it reads. It never reads past the
// end, and counts parentheses without recursion, so any text from a monitor is safe to give it.
class CapabilityFields {
public:
    explicit CapabilityFields(std::span<const std::uint8_t> bytes) : rest_(bytes) { }

    // Drops leading white space (tab to carriage return, and space).
    void skipSpaces();
    // The next run of printable characters other than parentheses; none (nothing consumed but
    // white space) when there is none.
    std::optional<std::string> word();
    // The bytes inside the next parenthesised group, nesting counted; none when the next byte is
    // not "(" or the group does not close, and the cursor then stays after the white space.
    std::optional<std::span<const std::uint8_t>> group();
    bool atEnd() const { return rest_.empty(); }

private:
    std::span<const std::uint8_t> rest_;
};

// A text of exactly two hexadecimal digits, either case.
std::optional<std::uint16_t> hexByte(const std::string& text);

// The input sources listed under VCP 0x60 of an MCCS capability string; none when the string does
// not parse, or lists none.
std::optional<MonitorInputs> parseInputCapabilities(std::span<const std::uint8_t> capabilities,
                                                    std::uint16_t current);

} // namespace vantile

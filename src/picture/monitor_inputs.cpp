/*
 * Parses an MCCS capability string into the input sources it lists under VCP code 0x60.
 * CapabilityFields is a cursor that only moves forward, and parseInputCapabilities nests one
 * cursor per level: the whole string must be a single parenthesised group, inside it come keyword
 * and group pairs, inside the vcp group come two-digit codes each optionally followed by a value
 * group, and inside the 0x60 group come two-digit inputs. Any malformed piece at any level rejects
 * the whole string, so no partial list is ever returned. The current input is passed through
 * untouched.
 */
#include "picture/monitor_inputs.h"

#include "async/task.h"
#include "ddc/monitor_vcp.h"
#include "picture/brightness_control.h"

#include <algorithm>
#include <cmath>

namespace vantile {

namespace {

bool isSpace(std::uint8_t byte)
{
    // Tab, line feed, vertical tab, form feed, carriage return and space, tested on raw bytes so
    // the locale plays no part.
    return (byte >= 0x09 && byte <= 0x0D) || byte == 0x20;
}

bool isWordByte(std::uint8_t byte)
{
    // Parentheses are excluded so that a word stops exactly where a group opens or closes:
    // "vcp(60)" yields the word "vcp" and leaves "(60)" for group().
    return byte >= 0x21 && byte <= 0x7E && byte != '(' && byte != ')';
}

std::optional<std::uint8_t> hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return std::uint8_t(c - '0');
    if (c >= 'a' && c <= 'f')
        return std::uint8_t(c - 'a' + 10);
    if (c >= 'A' && c <= 'F')
        return std::uint8_t(c - 'A' + 10);
    return std::nullopt;
}

// Lowers ASCII letters only, so "VCP" and "Vcp" both compare equal to "vcp" whatever the locale.
std::string lowered(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return text;
}

} // namespace

// ---- the capability string ----

void CapabilityFields::skipSpaces()
{
    std::size_t n = 0;
    while (n < rest_.size() && isSpace(rest_[n]))
        ++n;
    // n never exceeds the size, so the subspan stays in range, and a rest made only of white space
    // becomes empty.
    rest_ = rest_.subspan(n);
}

std::optional<std::string> CapabilityFields::word()
{
    skipSpaces();
    std::size_t n = 0;
    while (n < rest_.size() && isWordByte(rest_[n]))
        ++n;
    // Only white space has been consumed, so a loop over words ends here on a "(", a ")" or the
    // end.
    if (n == 0)
        return std::nullopt;
    // Only printable ASCII gets here, which is valid UTF-8 as it stands.
    std::string text(reinterpret_cast<const char*>(rest_.data()), n);
    rest_ = rest_.subspan(n);
    return text;
}

std::optional<std::span<const std::uint8_t>> CapabilityFields::group()
{
    skipSpaces();
    if (rest_.empty() || rest_[0] != '(')
        return std::nullopt;
    // The first byte is "(", so depth is 1 after i = 0, and a later ")" always finds depth at
    // least 1 before it is decremented.
    std::size_t depth = 0;
    for (std::size_t i = 0; i < rest_.size(); ++i) {
        if (rest_[i] == '(') {
            ++depth;
        } else if (rest_[i] == ')') {
            if (--depth == 0) {
                // For "(a(b)c)d" the match is at i = 6, so inside is subspan(1, 5) = "a(b)c" and
                // the cursor is left on "d".
                std::span<const std::uint8_t> inside = rest_.subspan(1, i - 1);
                rest_ = rest_.subspan(i + 1);
                return inside;
            }
        }
    }
    // The group never closes; rest_ still starts at the "(" because only the white space was
    // consumed.
    return std::nullopt;
}

std::optional<std::uint16_t> hexByte(const std::string& text)
{
    if (text.size() != 2)
        return std::nullopt;
    auto high = hexDigit(text[0]);
    auto low = hexDigit(text[1]);
    if (!high || !low)
        return std::nullopt;
    // For example "6F" gives 6 × 16 + 15 = 111.
    return std::uint16_t(*high * 16 + *low);
}

std::optional<MonitorInputs> parseInputCapabilities(std::span<const std::uint8_t> capabilities, std::uint16_t current)
{
    CapabilityFields all(capabilities);
    auto outer = all.group();
    if (!outer)
        return std::nullopt;
    // Anything but white space after the outer group closes makes the whole string invalid.
    all.skipSpaces();
    if (!all.atEnd())
        return std::nullopt;

    std::vector<std::uint16_t> choices;
    CapabilityFields fields(*outer);
    while (auto keyword = fields.word()) {
        // Every keyword must be followed by a group; a bare keyword rejects the string.
        auto body = fields.group();
        if (!body)
            return std::nullopt;
        // The groups of other keywords have already been consumed, so their contents are never
        // inspected.
        if (lowered(*keyword) != "vcp")
            continue;
        CapabilityFields codes(*body);
        while (auto code = codes.word()) {
            auto values = codes.group();
            // Every code in the vcp group must be two hex digits, even a code that is then
            // skipped.
            auto vcp = hexByte(*code);
            if (!vcp)
                return std::nullopt;
            // Other codes, and 0x60 without a value list, contribute nothing.
            if (*vcp != 0x60 || !values)
                continue;
            CapabilityFields inputs(*values);
            while (auto word = inputs.word()) {
                auto input = hexByte(*word);
                // A word that is not two hex digits, or the value 0, invalidates the whole string.
                if (!input || *input == 0)
                    return std::nullopt;
                // The linear search keeps the first occurrence only, in order: "0f 11 0f" gives
                // 0x0f then 0x11.
                if (std::find(choices.begin(), choices.end(), *input) == choices.end())
                    choices.push_back(*input);
            }
            inputs.skipSpaces();
            // word() stops at parentheses, so anything left here is a nested group inside the
            // value list, and that is rejected.
            if (!inputs.atEnd())
                return std::nullopt;
        }
        codes.skipSpaces();
        // Leftover bytes here are a ")" or a second group following a code, which the code/group
        // pattern does not allow.
        if (!codes.atEnd())
            return std::nullopt;
    }
    fields.skipSpaces();
    if (!fields.atEnd())
        return std::nullopt;
    // A string that parses but lists no inputs also gives none.
    if (choices.empty())
        return std::nullopt;
    return MonitorInputs{current, std::move(choices)};
}

} // namespace vantile

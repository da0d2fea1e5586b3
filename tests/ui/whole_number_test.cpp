/*
 * Checks parseWholeNumber against a table of texts. A text is accepted only as an optional single
 * ASCII sign followed by ASCII digits, and leading zeros and negative zero are allowed. The whole
 * int64 range parses, including its minimum, and one step past either end gives nullopt. Spaces,
 * separators, decimal points, exponents, hex prefixes, repeated signs, empty input, a lone sign,
 * non-ASCII digits and a non-ASCII minus are all rejected.
 */
#include "ui/whole_number.h"

#include <QString>

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>

namespace vantile::ui {
namespace {

TEST(WholeNumber, ReadsOnlySignAndAsciiDigits)
{
    // The minimum's magnitude, 9223372036854775808, exceeds `max` by one. So the same digits are
    // rejected without a minus sign but accepted with one.
    constexpr auto max = std::numeric_limits<std::int64_t>::max();
    constexpr auto min = std::numeric_limits<std::int64_t>::min();
    const struct {
        const char16_t* text;
        std::optional<std::int64_t> value;
    } cases[] = {
        {u"1920", 1920},
        {u"+1920", 1920},
        {u"-5", -5},
        {u"0", 0},
        {u"-0", 0},
        {u"007", 7},
        {u"9223372036854775807", max},
        {u"-9223372036854775808", min},
        {u"9223372036854775808", std::nullopt},
        {u"-9223372036854775809", std::nullopt},
        {u"99999999999999999999", std::nullopt},
        {u"", std::nullopt},
        {u"+", std::nullopt},
        {u"-", std::nullopt},
        {u" 1920", std::nullopt},
        {u"1920 ", std::nullopt},
        {u"19 20", std::nullopt},
        {u"1.5", std::nullopt},
        {u"1,920", std::nullopt},
        {u"1e3", std::nullopt},
        {u"0x10", std::nullopt},
        {u"++1", std::nullopt},
        {u"+-1", std::nullopt},
        {u"\u0661\u0662", std::nullopt}, // Arabic-Indic digits
        {u"\uFF11", std::nullopt},       // a full-width one
        {u"\u22121", std::nullopt},      // a minus sign that is not ASCII
    };
    for (const auto& c : cases) {
        // Each entry is a NUL-terminated char16_t string, which QString::fromUtf16 reads up to its
        // terminator.
        const QString text = QString::fromUtf16(c.text);
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(parseWholeNumber(text), c.value);
    }
}

} // namespace
} // namespace vantile::ui

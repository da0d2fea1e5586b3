/*
 * Gathers the digits as a negative value and negates it at the end for a positive result.
 */
#include "ui/whole_number.h"

#include <limits>

namespace vantile::ui {

std::optional<std::int64_t> parseWholeNumber(QStringView text)
{
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    if (i == text.size())
        return std::nullopt;
    // Gathered as a negative value, whose range reaches one further than the positive one.
    constexpr std::int64_t lowest = std::numeric_limits<std::int64_t>::min();
    std::int64_t value = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        const int digit = int(c - u'0');
        // This rejects any digit that would take value × 10 − digit below the lowest value.
        if (value < (lowest + digit) / 10)
            return std::nullopt;
        value = value * 10 - digit;
    }
    if (negative)
        return value;
    // "+9223372036854775808" reaches the lowest value, which has no positive counterpart.
    if (value == lowest)
        return std::nullopt;
    return -value;
}

} // namespace vantile::ui

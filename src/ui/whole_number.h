#pragma once

#include <QStringView>

#include <cstdint>
#include <optional>

namespace vantile::ui {

// Reads a whole number the strict way the forms need: an optional leading '+' or '-' and then
// ASCII decimal digits only, fitting a signed 64-bit integer. Anything else, surrounding
// spaces and an empty text included, reads as nothing (Qt's own conversion would accept
// surrounding spaces and locale digits).
std::optional<std::int64_t> parseWholeNumber(QStringView text);

} // namespace vantile::ui

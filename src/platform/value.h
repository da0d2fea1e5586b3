#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace vantile::platform {

// A loosely typed property as the system's dictionaries hand it out: the product must
// cope with a key that is missing or holds an unexpected type.
using Bytes = std::vector<std::uint8_t>;
using Value = std::variant<std::monostate, bool, double, std::string, Bytes>;

inline bool isMissing(const Value& v) { return std::holds_alternative<std::monostate>(v); }
inline const std::string* asText(const Value& v) { return std::get_if<std::string>(&v); }
inline const double* asNumber(const Value& v) { return std::get_if<double>(&v); }
inline const Bytes* asData(const Value& v) { return std::get_if<Bytes>(&v); }

} // namespace vantile::platform

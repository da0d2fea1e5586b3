#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <variant>
#include <vector>

namespace vantile {

// A small JSON value whose writer reproduces one exact pretty format: two-space indent,
// " : " after keys, keys sorted, "/" escaped, non-ASCII kept as UTF-8, control characters
// as \u00xx, and an empty array or object with an empty line inside.
class JsonValue {
public:
    using Array = std::vector<JsonValue>;
    using Object = std::map<std::string, JsonValue>;

    JsonValue() : value_(nullptr) { }
    JsonValue(bool b) : value_(b) { }
    JsonValue(std::int64_t n) : value_(n) { }
    JsonValue(std::uint32_t n) : value_(std::int64_t(n)) { }
    JsonValue(int n) : value_(std::int64_t(n)) { }
    JsonValue(std::string s) : value_(std::move(s)) { }
    JsonValue(const char* s) : value_(std::string(s)) { }
    JsonValue(Array a) : value_(std::move(a)) { }
    JsonValue(Object o) : value_(std::move(o)) { }

    std::string pretty() const;

private:
    void write(std::string& out, int depth) const;
    std::variant<std::nullptr_t, bool, std::int64_t, std::string, Array, Object> value_;
};

} // namespace vantile

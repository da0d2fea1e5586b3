/*
 * Turns a JsonValue tree into text by recursing on depth. Each nested value is written at depth +
 * 1 after two spaces per level, and each container closes at its own depth. Object keys come out
 * in the map's sorted order.
 */
#include "app/pretty_json.h"

namespace vantile {
namespace {

void indent(std::string& out, int depth) { out.append(std::size_t(depth) * 2, ' '); }

void writeString(std::string& out, const std::string& s)
{
    static const char hex[] = "0123456789abcdef";
    out += '"';
    for (char c : s) {
        auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\' || c == '/') {
            out += '\\';
            out += c;
        } else if (u < 0x20) {
            out += "\\u00";
            out += hex[u >> 4];
            out += hex[u & 0xF];
        } else {
            out += c;
        }
    }
    out += '"';
}

} // namespace

void JsonValue::write(std::string& out, int depth) const
{
    if (std::holds_alternative<std::nullptr_t>(value_)) {
        out += "null";
    } else if (auto b = std::get_if<bool>(&value_)) {
        out += *b ? "true" : "false";
    } else if (auto n = std::get_if<std::int64_t>(&value_)) {
        out += std::to_string(*n);
    } else if (auto s = std::get_if<std::string>(&value_)) {
        writeString(out, *s);
    } else if (auto a = std::get_if<Array>(&value_)) {
        // For example, [1, 2] at depth 0 becomes "[", "  1,", "  2", "]" on four lines.
        out += "[\n";
        for (std::size_t i = 0; i < a->size(); ++i) {
            indent(out, depth + 1);
            (*a)[i].write(out, depth + 1);
            out += i + 1 < a->size() ? ",\n" : "\n";
        }
        // An empty array writes nothing in the loop, so this newline leaves an empty line between
        // "[" and "]".
        if (a->empty())
            out += "\n";
        indent(out, depth);
        out += "]";
    } else if (auto o = std::get_if<Object>(&value_)) {
        out += "{\n";
        std::size_t i = 0;
        for (const auto& [key, value] : *o) {
            indent(out, depth + 1);
            writeString(out, key);
            out += " : ";
            value.write(out, depth + 1);
            out += ++i < o->size() ? ",\n" : "\n";
        }
        if (o->empty())
            out += "\n";
        indent(out, depth);
        out += "}";
    }
}

std::string JsonValue::pretty() const
{
    std::string out;
    write(out, 0);
    return out;
}

} // namespace vantile

/*
 * Builds an XML property list as text in a single string. The constructor writes the prolog and
 * opens the root element, each later call appends one indented line or block at the current depth,
 * and finish closes the root and hands over the text. Keys and strings are checked code point by
 * code point and then escaped; nesting is tracked only as an indentation count.
 */
#include "overrides/property_list.h"

#include <stdexcept>

#include <QByteArray>

namespace vantile {

namespace {

bool xmlAllows(char32_t c)
{
    // This is XML 1.0's Char production: tab, line feed, carriage return and ranges that leave out
    // surrogates, U+FFFE and U+FFFF.
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF)
        || (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

std::string escaped(const QString& text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar unit = text.at(i);
        char32_t c = unit.unicode();
        if (unit.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            c = QChar::surrogateToUcs4(unit, text.at(i + 1));
            ++i;
        } else if (unit.isSurrogate()) {
            throw std::invalid_argument("The property list cannot hold this text.");
        }
        if (!xmlAllows(c))
            throw std::invalid_argument("The property list cannot hold this text.");
    }

    const QByteArray utf8 = text.toUtf8();
    std::string out;
    out.reserve(static_cast<std::size_t>(utf8.size()));
    // Escaping works on UTF-8 bytes; every byte of a multi-byte sequence is 0x80 or above, so none
    // matches the ASCII cases.
    for (const char c : utf8) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        // A reader turns a bare carriage return into a line feed; a reference keeps it.
        case '\r': out += "&#13;"; break;
        default: out += c;
        }
    }
    return out;
}

} // namespace

PropertyListWriter::PropertyListWriter()
{
    out_ = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
           "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
           "<plist version=\"1.0\">\n";
}

void PropertyListWriter::line(const std::string& text)
{
    out_.append(static_cast<std::size_t>(depth_), '\t');
    out_ += text;
    out_ += '\n';
}

void PropertyListWriter::element(const char* tag, const std::string& body)
{
    line(std::string("<") + tag + ">" + body + "</" + tag + ">");
}

void PropertyListWriter::beginDictionary()
{
    line("<dict>");
    // Each begin adds one tab of indentation to the lines that follow, until its matching end.
    ++depth_;
}

void PropertyListWriter::endDictionary()
{
    --depth_;
    line("</dict>");
}

void PropertyListWriter::beginArray()
{
    line("<array>");
    ++depth_;
}

void PropertyListWriter::endArray()
{
    --depth_;
    line("</array>");
}

void PropertyListWriter::key(const QString& name)
{
    element("key", escaped(name));
}

void PropertyListWriter::string(const QString& text)
{
    element("string", escaped(text));
}

void PropertyListWriter::integer(std::int64_t value)
{
    element("integer", std::to_string(value));
}

void PropertyListWriter::data(const std::vector<std::uint8_t>& bytes)
{
    // Base64 in lines of 76 characters, each at the element's own indentation.
    constexpr std::size_t lineLength = 76;
    const QByteArray encoded = QByteArray(reinterpret_cast<const char*>(bytes.data()),
                                          static_cast<qsizetype>(bytes.size())).toBase64();
    const std::string text = encoded.toStdString();
    line("<data>");
    // For example, a 128-byte EDID encodes to 172 characters, written as lines of 76, 76 and 20;
    // an empty byte vector leaves the element with no lines.
    for (std::size_t at = 0; at < text.size(); at += lineLength)
        line(text.substr(at, lineLength));
    line("</data>");
}

std::string PropertyListWriter::finish()
{
    out_ += "</plist>\n";
    // Moves the text out, so finish must be the last call on a writer.
    return std::move(out_);
}

} // namespace vantile

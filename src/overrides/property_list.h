#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <QString>

namespace vantile {

// Writes an XML property list (format version 1.0) in one pass. Qt has no writer for this
// format. Every key and string is escaped, so no text can close its element and add
// structure of its own. The caller nests the calls correctly.
class PropertyListWriter {
public:
    PropertyListWriter();

    void beginDictionary();
    void endDictionary();
    void beginArray();
    void endArray();

    // Throws std::invalid_argument for text that XML 1.0 cannot carry (control characters
    // other than tab and line breaks, unpaired surrogates, U+FFFE, U+FFFF).
    void key(const QString& name);
    void string(const QString& text);
    void integer(std::int64_t value);
    void data(const std::vector<std::uint8_t>& bytes);

    // The complete UTF-8 document.
    std::string finish();

private:
    void line(const std::string& text);
    void element(const char* tag, const std::string& body);

    std::string out_;
    int depth_ = 0;
};

} // namespace vantile

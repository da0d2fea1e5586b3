// The property lists Vantile writes (display override files), read back by an XML reader: a
// written value reads back as the one written, whatever its text.
#include "fuzz_check.h"

#include "overrides/property_list.h"

#include <QByteArray>
#include <QString>
#include <QXmlStreamReader>

#include <stdexcept>
#include <string>

using namespace vantile;

namespace {

// The length goes in front so that the plain form cannot be misread when a string or key holds
// brackets or letters. For example, "ab" becomes "2:ab", and "s2:ab" then reads only one way.
QString quoted(const QString& text) { return QString::number(text.size()) + QLatin1Char(':') + text; }

// Writes a value drawn from the input and answers its plain form.
QString writeValue(fuzz::Bytes& in, PropertyListWriter& out, int depth)
{
    // Once depth reaches 4, only cases 0 to 2 can be drawn, so nesting stops there. Those cases
    // are the scalars, and any pick past 3 falls to the dictionary.
    switch (in.between(0, depth < 4 ? 4 : 2)) {
    case 0: {
        const QString text = QString::fromUtf8(in.text());
        out.string(text);
        return QStringLiteral("s") + quoted(text);
    }
    case 1: {
        const auto value = in.number<std::int64_t>();
        out.integer(value);
        // The check can pass only if the writer prints an integer the way QString::number does,
        // since the reader keeps the element's text as it is.
        return QStringLiteral("i") + QString::number(value);
    }
    case 2: {
        const std::string bytes = in.text(200);
        out.data(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
        // The raw bytes go down as hex. The reader decodes the base64 it finds and hexes that, so
        // both sides meet in hex whatever the bytes are.
        return QStringLiteral("d") + QString::fromLatin1(QByteArray::fromStdString(bytes).toHex());
    }
    case 3: {
        QString form = QStringLiteral("[");
        out.beginArray();
        for (auto n = in.between(0, 4); n > 0; --n)
            form += writeValue(in, out, depth + 1);
        out.endArray();
        return form + QLatin1Char(']');
    }
    default: {
        QString form = QStringLiteral("{");
        out.beginDictionary();
        for (auto n = in.between(0, 4); n > 0; --n) {
            const QString key = QString::fromUtf8(in.text());
            out.key(key);
            // The key is written before its value. This matches the reader, which meets a key
            // element and then the value's element as siblings.
            form += QStringLiteral("k") + quoted(key) + writeValue(in, out, depth + 1);
        }
        out.endDictionary();
        return form + QLatin1Char('}');
    }
    }
}

// The plain form of the value whose start element the reader is at.
QString readValue(QXmlStreamReader& xml)
{
    // The reader must stand on the value's start element. readElementText leaves it past the
    // matching end element.
    const QString tag = xml.name().toString();
    if (tag == QLatin1String("string"))
        return QStringLiteral("s") + quoted(xml.readElementText());
    if (tag == QLatin1String("integer"))
        return QStringLiteral("i") + xml.readElementText();
    if (tag == QLatin1String("data")) {
        const QByteArray text = xml.readElementText().toLatin1();
        return QStringLiteral("d") + QString::fromLatin1(QByteArray::fromBase64(text).toHex());
    }
    const bool array = tag == QLatin1String("array");
    // Any tag other than the four the writer emits fails here.
    FUZZ_CHECK(array || tag == QLatin1String("dict"));
    QString form = array ? QStringLiteral("[") : QStringLiteral("{");
    // This returns false at the container's end element, which ends the loop at the right depth.
    while (xml.readNextStartElement()) {
        if (xml.name() == QLatin1String("key"))
            form += QStringLiteral("k") + quoted(xml.readElementText());
        else
            form += readValue(xml);
    }
    return form + (array ? QLatin1Char(']') : QLatin1Char('}'));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::Bytes in(data, size);
    PropertyListWriter out;
    QString written;
    try {
        // The writer throws std::invalid_argument for text XML cannot carry, such as a string or
        // key it refuses.
        written = writeValue(in, out, 0);
    } catch (const std::invalid_argument& e) {
        // Text XML cannot carry is refused with a sentence.
        FUZZ_CHECK(e.what()[0] != '\0');
        return 0;
    }
    const std::string document = out.finish();
    QXmlStreamReader xml(QByteArray::fromStdString(document));
    // The document must open with plist, and the written value must be its first child.
    FUZZ_CHECK(xml.readNextStartElement() && xml.name() == QLatin1String("plist"));
    FUZZ_CHECK(xml.readNextStartElement());
    const QString read = readValue(xml);
    if (xml.hasError())
        std::fprintf(stderr, "%s\n", qPrintable(xml.errorString()));
    FUZZ_CHECK(!xml.hasError());
    if (read != written)
        std::fprintf(stderr, "written %s\nread    %s\n", qPrintable(written), qPrintable(read));
    FUZZ_CHECK(read == written);
    return 0;
}

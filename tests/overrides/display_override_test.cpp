/*
 * Tests DisplayOverride, which checks EDID bytes against a display's vendor and product IDs,
 * builds a property-list document from an optional replacement EDID, a model name and scaled
 * modes, and writes it into a vendor and product folder pair under a chosen export folder. Helpers
 * build synthetic EDIDs with valid checksums and turn thrown refusals or system errors into
 * comparable values. A separate XML reader parses each document back, so most tests check the keys
 * and decoded values rather than the exact text. The tests cover the order of EDID checks,
 * file-reading limits, model-name rules, mode encoding, smooth-mode generation, refused folders,
 * no-replace writes and cleanup after a failed write.
 */
#include "overrides/display_override.h"

#include "support/temp_dir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <future>
#include <sys/resource.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

#include <QXmlStreamReader>

namespace vantile {
namespace {

namespace fs = std::filesystem;
using Bytes = DisplayOverride::Bytes;
using Mode = DisplayOverride::Mode;

// The IDs that the synthetic EDID encodes and that the display is expected to report; in decimal
// they are 4268 and 41159, which is how the document stores them.
constexpr std::uint32_t kVendor = 0x10AC;
constexpr std::uint32_t kProduct = 0xA0C7;

// Sets the last byte of every complete 128-byte block so the block's bytes sum to 0 mod 256. For
// example, if the first 127 bytes sum to 300, then 300 % 256 = 44 and the byte becomes 212. The
// outer % 256 turns a sum that is already a multiple of 256 into 0 rather than 256.
void fixChecksums(Bytes& edid)
{
    // Only whole blocks get a checksum, and a trailing partial block is left as it is.
    for (std::size_t block = 0; block + 128 <= edid.size(); block += 128) {
        unsigned sum = 0;
        for (std::size_t i = 0; i < 127; ++i)
            sum += edid[block + i];
        edid[block + 127] = static_cast<std::uint8_t>((256 - sum % 256) % 256);
    }
}

// Builds a base block plus `extensions` blocks. It writes the 8-byte header, the vendor big-endian
// in bytes 8–9, the product little-endian in bytes 10–11, version 1 revision 4 in bytes 18–19 and
// the extension count in byte 126. The "product read big-endian" case relies on this byte order.
Bytes makeEDID(std::uint32_t vendor = kVendor, std::uint32_t product = kProduct, unsigned extensions = 0)
{
    Bytes edid(128 * (extensions + 1));
    const std::uint8_t header[] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
    std::copy(std::begin(header), std::end(header), edid.begin());
    edid[8] = static_cast<std::uint8_t>(vendor >> 8);
    edid[9] = static_cast<std::uint8_t>(vendor);
    edid[10] = static_cast<std::uint8_t>(product);
    edid[11] = static_cast<std::uint8_t>(product >> 8);
    edid[18] = 1;
    edid[19] = 4;
    edid[126] = static_cast<std::uint8_t>(extensions);
    // Extension bytes get a varied pattern (i * 7, truncated to a byte) so a block's checksum
    // depends on its contents.
    for (std::size_t i = 128; i < edid.size(); ++i)
        edid[i] = static_cast<std::uint8_t>(i * 7);
    fixChecksums(edid);
    return edid;
}

// Works on a copy and changes one byte. With `fix` false the stored checksum no longer matches,
// which gives the invalid-checksum cases.
Bytes changed(Bytes edid, std::size_t at, std::uint8_t value, bool fix = true)
{
    edid[at] = value;
    if (fix)
        fixChecksums(edid);
    return edid;
}

// The message of the refusal that `body` throws, or "" when it throws nothing.
template <typename Body>
std::string failureOf(Body&& body)
{
    // Any exception other than a Failure propagates out of the helper and fails the test.
    try {
        body();
    } catch (const DisplayOverride::Failure& failure) {
        return failure.what();
    }
    return "";
}

// Returns the error code carried by a std::system_error, or 0 when the body does not throw; other
// exception types propagate.
template <typename Body>
int systemErrorOf(Body&& body)
{
    try {
        body();
    } catch (const std::system_error& error) {
        return error.code().value();
    }
    return 0;
}

// An override whose only addition is the model name: it uses the matching base EDID, has no
// replacement EDID and has no modes.
DisplayOverride withName(const QString& name)
{
    return DisplayOverride(kVendor, kProduct, makeEDID(), std::nullopt, name, {});
}

// An override whose only additions are the given modes.
DisplayOverride withModes(const std::vector<Mode>& modes)
{
    return DisplayOverride(kVendor, kProduct, makeEDID(), std::nullopt, std::nullopt, modes);
}

// The root dictionary of a property list, read back through an independent XML parser.
struct Entry {
    // Tag of the value element, such as "string", "integer", "data" or "array".
    QString type;
    QString text;        // string and integer values
    QList<QByteArray> data; // one item for data, one per element for arrays of data
};

// Depth counts open elements: plist is 1, the root dict is 2, keys and values are 3, and items
// inside an array are 4. readElementText consumes the end tag, so no EndElement event arrives for
// that element and depth is lowered by hand right after each call.
std::map<QString, Entry> readPlist(const Bytes& contents)
{
    QXmlStreamReader xml(QByteArray(reinterpret_cast<const char*>(contents.data()),
                                    static_cast<qsizetype>(contents.size())));
    std::map<QString, Entry> entries;
    QString key;
    int depth = 0;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            ++depth;
            const QString tag = xml.name().toString();
            // A key at depth 3 becomes the current key for the value element that follows it.
            if (tag == QLatin1String("key") && depth == 3) {
                key = xml.readElementText();
                --depth;
            } else if (depth == 3) {
                entries[key].type = tag;
                // An array is left open so its data children can be collected at depth 4; the
                // array's own end tag lowers depth through the isEndElement branch.
                if (tag != QLatin1String("array")) {
                    const QString text = xml.readElementText();
                    --depth;
                    if (tag == QLatin1String("data"))
                        entries[key].data.append(QByteArray::fromBase64(text.toLatin1()));
                    else
                        entries[key].text = text;
                }
            } else if (depth == 4 && tag == QLatin1String("data")) {
                entries[key].data.append(QByteArray::fromBase64(xml.readElementText().toLatin1()));
                --depth;
            }
        } else if (xml.isEndElement()) {
            --depth;
        }
    }
    // A malformed document fails the test, but whatever was parsed up to that point is still
    // returned.
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    return entries;
}

// Same byte view as readPlist uses, so expected EDIDs can be compared with decoded data items.
QByteArray qbytes(const Bytes& bytes)
{
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

// Sorted so that comparisons do not depend on the order in which the directory is iterated.
std::vector<std::string> listing(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Each case names the one refusal that checkedEDID must report. The ID range is checked before the
// bytes: vendor 0 with empty bytes reports the IDs, not the block size. The block size is checked
// before the header: 127 zero bytes report blocks. IDs must fit 16 bits and the vendor must be
// nonzero, while product 0 is accepted. 32896 bytes are 257 whole blocks yet are refused, whereas
// 255 extensions (256 blocks) are accepted. Checksum failures number blocks from 1.
TEST(DisplayOverrideTest, ChecksEDIDInOrder)
{
    const std::string ids = "This display does not report a usable EDID vendor and product ID.";
    const std::string blocks = "An EDID must contain complete 128-byte blocks.";
    const std::string header = "This file does not contain a recognized EDID 1.x header.";
    const std::string count = "The EDID extension count does not match the file length.";
    const std::string differs = "The EDID vendor or product ID differs from the selected display.";

    Bytes badSecondBlock = makeEDID(kVendor, kProduct, 1);
    // Byte 200 lies in the second block (bytes 128–255), so flipping one bit there breaks only
    // that block's checksum.
    badSecondBlock[200] ^= 1;

    struct Case {
        const char* what;
        Bytes edid;
        std::uint32_t vendor;
        std::uint32_t product;
        std::string failure;
    } cases[] = {
        {"valid", makeEDID(), kVendor, kProduct, ""},
        {"product read big-endian", makeEDID(), kVendor, 0xC7A0, differs},
        {"other vendor", makeEDID(), 0x10AD, kProduct, differs},
        {"product 0", makeEDID(kVendor, 0), kVendor, 0, ""},
        {"vendor 0 before the bytes", {}, 0, kProduct, ids},
        {"vendor too large", {}, 0x10000, kProduct, ids},
        {"product too large", {}, kVendor, 0x10000, ids},
        {"empty", {}, kVendor, kProduct, blocks},
        {"127 bytes", Bytes(127), kVendor, kProduct, blocks},
        {"129 bytes", Bytes(129), kVendor, kProduct, blocks},
        {"32896 bytes", Bytes(32896), kVendor, kProduct, blocks},
        {"header byte", changed(makeEDID(), 7, 0x01), kVendor, kProduct, header},
        {"version 2", changed(makeEDID(), 18, 2), kVendor, kProduct, header},
        {"revision 5", changed(makeEDID(), 19, 5), kVendor, kProduct, header},
        {"one extension", makeEDID(kVendor, kProduct, 1), kVendor, kProduct, ""},
        {"extension count 0 on 256", changed(makeEDID(kVendor, kProduct, 1), 126, 0), kVendor, kProduct, count},
        {"largest", makeEDID(kVendor, kProduct, 255), kVendor, kProduct, ""},
        {"bad base checksum", changed(makeEDID(), 127, 0, false), kVendor, kProduct,
         "EDID block 1 has an invalid checksum."},
        {"bad second checksum", badSecondBlock, kVendor, kProduct, "EDID block 2 has an invalid checksum."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes result;
        // result is assigned only when checkedEDID returns, and on success it must equal the input
        // bytes.
        EXPECT_EQ(failureOf([&] { result = DisplayOverride::checkedEDID(c.edid, c.vendor, c.product); }),
                  c.failure);
        if (c.failure.empty()) {
            EXPECT_EQ(result, c.edid);
        }
    }
}

// A directory or an empty path is refused with a Failure. A path that does not exist surfaces as a
// std::system_error carrying ENOENT instead.
TEST(DisplayOverrideTest, ReadsEDIDFiles)
{
    test::TempDir dir;
    const Bytes edid = makeEDID(kVendor, kProduct, 1);
    test::writeFile(dir / "panel.edid", std::string(edid.begin(), edid.end()));
    EXPECT_EQ(DisplayOverride::readEDID(dir / "panel.edid", kVendor, kProduct), edid);

    // Longer than any EDID: only one byte past the limit is read, and refused.
    test::writeFile(dir / "long.edid", std::string(40000, '\0'));
    EXPECT_EQ(failureOf([&] { DisplayOverride::readEDID(dir / "long.edid", kVendor, kProduct); }),
              "An EDID must contain complete 128-byte blocks.");

    EXPECT_EQ(failureOf([&] { DisplayOverride::readEDID(dir.path(), kVendor, kProduct); }),
              "Choose a binary EDID file.");
    EXPECT_EQ(failureOf([&] { DisplayOverride::readEDID({}, kVendor, kProduct); }), "Choose a binary EDID file.");
    EXPECT_EQ(systemErrorOf([&] { DisplayOverride::readEDID(dir / "missing.edid", kVendor, kProduct); }), ENOENT);
}

// Reading must not block waiting for a FIFO to get a writer; a FIFO is refused as not being a
// binary EDID file. The read runs on another thread so the test can give up after 10 seconds.
TEST(DisplayOverrideTest, ReadingAFifoDoesNotWaitForAWriter)
{
    test::TempDir dir;
    const fs::path fifo = dir / "pipe.edid";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    auto reading = std::async(std::launch::async, [&] {
        return failureOf([&] { DisplayOverride::readEDID(fifo, kVendor, kProduct); });
    });
    if (reading.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        // Release the blocked reader so the test ends with a failure instead of hanging.
        const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0)
            ::close(writer);
        ADD_FAILURE() << "reading a FIFO blocked";
    }
    EXPECT_EQ(reading.get(), "Choose a binary EDID file.");
}

// The name is trimmed at both ends. Inside it, control characters (tab, line feed, U+0085), format
// characters, the noncharacters U+FFFE and U+FFFF, and unpaired surrogates are refused. Accented
// letters, symbols and a surrogate-pair emoji are kept unchanged. A name of only white space trims
// to nothing, and with no modes and no replacement the override then has nothing to add.
TEST(DisplayOverrideTest, ChecksTheModelName)
{
    const std::string refused = "Use printable characters for the model name.";
    struct Case {
        const char* what;
        QString name;
        std::string failure;
        QString stored;
    } cases[] = {
        {"plain", QStringLiteral("Studio"), "", QStringLiteral("Studio")},
        {"trimmed", QStringLiteral(" \tStudio Display\n"), "", QStringLiteral("Studio Display")},
        {"other scripts", QStringLiteral("Café × 4K 😀"), "", QStringLiteral("Café × 4K 😀")},
        {"tab inside", QStringLiteral("Stu\tdio"), refused, {}},
        {"line break inside", QStringLiteral("Stu\ndio"), refused, {}},
        {"next line inside", QStringLiteral("Stu\u0085dio"), refused, {}},
        {"format character", QStringLiteral("Stu\u200Bdio"), refused, {}},
        {"U+FFFE", QStringLiteral("Studio\uFFFE"), refused, {}},
        {"U+FFFF", QStringLiteral("Studio\uFFFF"), refused, {}},
        {"lone high surrogate", QStringLiteral("Studio") + QChar(0xD83D), refused, {}},
        {"lone low surrogate", QChar(0xDE00) + QStringLiteral("Studio"), refused, {}},
        {"only white space", QStringLiteral(" \n\t "), "Add a size, a model name, or a replacement EDID.", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::optional<DisplayOverride> built;
        // built stays empty when construction throws, so the document is inspected only for
        // accepted names.
        EXPECT_EQ(failureOf([&] { built.emplace(withName(c.name)); }), c.failure);
        if (built) {
            const auto plist = readPlist(built->contents());
            ASSERT_EQ(plist.count(QStringLiteral("DisplayProductName")), 1u);
            EXPECT_EQ(plist.at(QStringLiteral("DisplayProductName")).type, QStringLiteral("string"));
            EXPECT_EQ(plist.at(QStringLiteral("DisplayProductName")).text, c.stored);
        }
    }
}

// The name is full of markup, and it must end up escaped as text. The parser should see exactly
// the three keys (std::map orders them alphabetically), and the name should read back character
// for character.
TEST(DisplayOverrideTest, ANameCannotAddKeys)
{
    const QString name = QStringLiteral(
        "Desk</string><key>IODisplayEDID</key><data>AAAA</data><key>x</key><string>&amp; <!-- -->");
    const auto plist = readPlist(withName(name).contents());
    std::vector<QString> keys;
    for (const auto& [key, entry] : plist)
        keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<QString>{QStringLiteral("DisplayProductID"), QStringLiteral("DisplayProductName"),
                                          QStringLiteral("DisplayVendorID")}));
    EXPECT_EQ(plist.at(QStringLiteral("DisplayProductName")).text, name);
}

// The repeated 1920×1080 scale-1 mode is encoded once. A scale-1 entry is 8 bytes: width and
// height as 32-bit big-endian (0x780 = 1920, 0x438 = 1080). A scale-2 entry holds the doubled
// backing size (0xF00 = 3840, 0x870 = 2160) followed by a 32-bit 1, making 12 bytes. Keys for the
// EDID and the name are absent when those inputs are absent.
TEST(DisplayOverrideTest, EncodesScaleResolutionsOncePerMode)
{
    const auto plist = readPlist(withModes({{1920, 1080, 1}, {1920, 1080, 2}, {1920, 1080, 1}}).contents());
    const Entry& entry = plist.at(QStringLiteral("scale-resolutions"));
    EXPECT_EQ(entry.type, QStringLiteral("array"));
    EXPECT_EQ(entry.data, (QList<QByteArray>{QByteArray::fromHex("0000078000000438"),
                                             QByteArray::fromHex("00000F000000087000000001")}));
    EXPECT_EQ(plist.at(QStringLiteral("DisplayVendorID")).text, QStringLiteral("4268"));
    EXPECT_EQ(plist.at(QStringLiteral("DisplayProductID")).text, QStringLiteral("41159"));
    EXPECT_EQ(plist.count(QStringLiteral("IODisplayEDID")), 0u);
    EXPECT_EQ(plist.count(QStringLiteral("DisplayProductName")), 0u);

    // These are the limits. A scale-1 width of 4294967295 still fits in 32 bits. At scale 2,
    // 2147483647 doubles to 4294967294 (FFFFFFFE) and 1 doubles to 2.
    const auto largest = readPlist(withModes({{4294967295, 2147483647, 1}, {2147483647, 1, 2}}).contents());
    EXPECT_EQ(largest.at(QStringLiteral("scale-resolutions")).data,
              (QList<QByteArray>{QByteArray::fromHex("FFFFFFFF7FFFFFFF"),
                                 QByteArray::fromHex("FFFFFFFE0000000200000001")}));
}

// Sizes that are zero, negative, past 32 bits or at a scale other than 1 or 2 get the dimensions
// message. Sizes that fit 32 bits only before doubling get the too-large message. In the mixed
// case the second mode's refusal is reported, not the third mode's. With no modes, no name and no
// replacement there is nothing to write.
TEST(DisplayOverrideTest, RefusesModesAndEmptyOverrides)
{
    const std::string dimensions = "Enter positive dimensions and a scale of 1× or 2×.";
    const std::string tooLarge = "The requested backing size is too large.";
    struct Case {
        const char* what;
        std::vector<Mode> modes;
        std::string failure;
    } cases[] = {
        {"scale 3", {{1920, 1080, 3}}, dimensions},
        {"scale 0", {{1920, 1080, 0}}, dimensions},
        {"zero width", {{0, 1080, 1}}, dimensions},
        {"negative height", {{1920, -1080, 1}}, dimensions},
        {"width past 32 bits", {{4294967296, 1080, 1}}, dimensions},
        {"doubled width past 32 bits", {{2147483648, 100, 2}}, tooLarge},
        {"doubled height past 32 bits", {{100, 2147483648, 2}}, tooLarge},
        {"first failure wins", {{1920, 1080, 1}, {2147483648, 100, 2}, {1920, 1080, 3}}, tooLarge},
        {"nothing to add", {}, "Add a size, a model name, or a replacement EDID."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(failureOf([&] { withModes(c.modes); }), c.failure);
    }

    // Both EDIDs are checked against the display; the replacement alone is enough to build.
    EXPECT_EQ(failureOf([] { DisplayOverride(kVendor, kProduct, makeEDID(kVendor, 1), std::nullopt, {}, {}); }),
              "The EDID vendor or product ID differs from the selected display.");
    // A replacement EDID whose product differs is refused even when the base EDID matches.
    EXPECT_EQ(failureOf([] { DisplayOverride(kVendor, kProduct, makeEDID(), makeEDID(kVendor, 1), {}, {}); }),
              "The EDID vendor or product ID differs from the selected display.");
    // The replacement's own bytes, with one extension block, are what the document stores under
    // IODisplayEDID.
    const DisplayOverride replacementOnly(kVendor, kProduct, makeEDID(), makeEDID(kVendor, kProduct, 1), {}, {});
    EXPECT_EQ(readPlist(replacementOnly.contents()).at(QStringLiteral("IODisplayEDID")).data,
              QList<QByteArray>{qbytes(makeEDID(kVendor, kProduct, 1))});
}

// Pins the exact bytes of the document. Keys come in the order vendor, product, EDID, name,
// scale-resolutions. Indentation uses tabs, and the data lines hold base64. The name is trimmed
// and has &, < and > escaped.
TEST(DisplayOverrideTest, WritesTheStandardDocument)
{
    const DisplayOverride built(kVendor, kProduct, makeEDID(), makeEDID(), QStringLiteral(" Desk & <Co> "),
                                {{1920, 1080, 1}, {1920, 1080, 2}});
    const std::string expected = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
	<key>DisplayVendorID</key>
	<integer>4268</integer>
	<key>DisplayProductID</key>
	<integer>41159</integer>
	<key>IODisplayEDID</key>
	<data>
	AP///////wAQrMegAAAAAAAAAQQAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA
	AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA
	AAAAAAAAAAAAAAAAAN4=
	</data>
	<key>DisplayProductName</key>
	<string>Desk &amp; &lt;Co&gt;</string>
	<key>scale-resolutions</key>
	<array>
		<data>
		AAAHgAAABDg=
		</data>
		<data>
		AAAPAAAACHAAAAAB
		</data>
	</array>
</dict>
</plist>
)";
    // contents() is called twice here, so both iterators must come from the same stored bytes.
    EXPECT_EQ(std::string(built.contents().begin(), built.contents().end()), expected);
    EXPECT_EQ(built.vendor(), kVendor);
    EXPECT_EQ(built.product(), kProduct);
}

// Expects 30 scale-2 modes for 3840×2160, stepping the width down by 64 from 3776 to half the
// native width, 1920. The height keeps the aspect ratio: 3776 × 2160 / 3840 = 2124. The count is
// (3776 − 1920) / 64 + 1 = 30.
TEST(DisplayOverrideTest, GeneratesSmoothModes)
{
    const auto modes = DisplayOverride::smoothModes(3840, 2160);
    ASSERT_EQ(modes.size(), 30u);
    EXPECT_EQ(modes[0], (Mode{3776, 2124, 2}));
    EXPECT_EQ(modes[1], (Mode{3712, 2088, 2}));
    EXPECT_EQ(modes[28], (Mode{1984, 1116, 2}));
    EXPECT_EQ(modes[29], (Mode{1920, 1080, 2}));
    for (std::size_t i = 1; i < modes.size(); ++i) {
        EXPECT_EQ(modes[i].scale, 2);
        EXPECT_EQ(modes[i - 1].width - modes[i].width, 64);
    }

    // With a native size of 2×2 only the half size remains. For 4×3, half the height is 1.5, which
    // rounds up to 2.
    EXPECT_EQ(DisplayOverride::smoothModes(2, 2), (std::vector<Mode>{{1, 1, 2}}));
    EXPECT_EQ(DisplayOverride::smoothModes(4, 3), (std::vector<Mode>{{2, 2, 2}})); // 1.5 rounds up
    // These pin where the first mode's width lands just above and just below a width of 8192.
    EXPECT_EQ(DisplayOverride::smoothModes(8193, 100).front().width, 8193 - 64);
    EXPECT_EQ(DisplayOverride::smoothModes(8194, 100).front().width, 8194 - 128);

    // The largest native size accepted is 2147483647 on each side.
    const auto widest = DisplayOverride::smoothModes(2147483647, 2147483647);
    EXPECT_EQ(widest.back(), (Mode{1073741823, 1073741823, 2}));
    EXPECT_EQ(widest.front().width, 2147483647 - 64 * 262144);

    // Both sides must be at least 2 and at most 2147483647; anything else is refused with the
    // native-size message.
    for (const std::pair<std::int64_t, std::int64_t>& size : std::vector<std::pair<std::int64_t, std::int64_t>>{
             {1, 2}, {2, 1}, {0, 1080}, {-1920, 1080}, {2147483648, 2}, {2, 2147483648}}) {
        SCOPED_TRACE(std::to_string(size.first) + " x " + std::to_string(size.second));
        EXPECT_EQ(failureOf([&] { DisplayOverride::smoothModes(size.first, size.second); }),
                  "Enter the display's native pixel width and height.");
    }
}

// write refuses the two system override folders and anything below them. It matches
// case-insensitively, after a trailing slash, a ".." step or a symbolic link has been resolved,
// and also under the /System/Volumes/Data prefix.
TEST(DisplayOverrideTest, RefusesTheSystemOverrideFolders)
{
    test::TempDir dir;
    // A link to / inside the temp folder reaches the system folder only if the link is followed.
    fs::create_directory_symlink("/", dir / "root");
    const DisplayOverride built = withName(QStringLiteral("Desk"));

    const std::string refused = "Choose an export folder outside the system display overrides.";
    for (const fs::path& folder : std::vector<fs::path>{
             "/Library/Displays/Contents/Resources/Overrides",
             "/Library/Displays/Contents/Resources/Overrides/",
             "/Library/Displays/Contents/Resources/Overrides/DisplayVendorID-10ac",
             "/library/DISPLAYS/contents/resources/overrides",
             "/Library/Displays/Contents/Resources/Other/../Overrides",
             "/System/Volumes/Data/Library/Displays/Contents/Resources/Overrides",
             "/SYSTEM/volumes/DATA/library/displays/contents/resources/overrides/below",
             "/System/Library/Displays/Contents/Resources/Overrides",
             "/System/Volumes/Data/System/Library/Displays/Contents/Resources/Overrides/x",
             dir / "root/Library/Displays/Contents/Resources/Overrides",
         }) {
        SCOPED_TRACE(folder.string());
        // The refusal comes before any filesystem change; none of these paths needs to exist.
        EXPECT_EQ(failureOf([&] { built.write(folder, false); }), refused);
    }

    // Only the folders themselves and what lies below them; a longer name is another folder.
    EXPECT_EQ(systemErrorOf([&] { built.write("/Library/Displays/Contents/Resources/OverridesX", false); }), ENOENT);
    // An empty folder is refused with a different message from the system-folder refusal.
    EXPECT_EQ(failureOf([&] { built.write({}, false); }), "Choose a local export folder.");
}

// write resolves links in the chosen folder and returns
// folder/DisplayVendorID-<hex>/DisplayProductID-<hex>. Without the replace flag, an existing file
// is refused and left byte for byte as it was, with no extra entries beside it. With the flag, the
// file is replaced in place and still sits alone.
TEST(DisplayOverrideTest, WritesOnceWithoutReplacing)
{
    test::TempDir dir;
    fs::create_directory(dir / "chosen");
    fs::create_directory_symlink(dir / "chosen", dir / "link");
    const DisplayOverride first = withName(QStringLiteral("First"));
    const DisplayOverride second = withName(QStringLiteral("Second"));

    // The chosen folder is resolved; the file lands in the real folder.
    const fs::path written = first.write(dir / "link", false);
    const fs::path expected = dir / "chosen" / "DisplayVendorID-10ac" / "DisplayProductID-a0c7";
    EXPECT_EQ(written, expected);
    EXPECT_EQ(test::readFile(expected), std::string(first.contents().begin(), first.contents().end()));

    EXPECT_EQ(failureOf([&] { second.write(dir / "chosen", false); }),
              "An override already exists here. Choose another folder or confirm replacement.");
    EXPECT_EQ(test::readFile(expected), std::string(first.contents().begin(), first.contents().end()));
    EXPECT_EQ(listing(dir / "chosen" / "DisplayVendorID-10ac"), std::vector<std::string>{"DisplayProductID-a0c7"});

    EXPECT_EQ(second.write(dir / "chosen", true), expected);
    EXPECT_EQ(test::readFile(expected), std::string(second.contents().begin(), second.contents().end()));
    EXPECT_EQ(listing(dir / "chosen" / "DisplayVendorID-10ac"), std::vector<std::string>{"DisplayProductID-a0c7"});
}

// A write that fails must remove a vendor folder it created, but must keep one that already
// existed, along with that folder's other files.
TEST(DisplayOverrideTest, AFailedExportLeavesNoFolderItMade)
{
    // No byte may be written (as on a full disk); the process is not ended for it.
    struct NoRoom {
        // Saved limit, restored by the destructor.
        rlimit was{};
        // Initialised before the constructor body runs, so SIGXFSZ is ignored before the file-size
        // limit drops. Writes past the limit then fail with EFBIG instead of ending the process.
        void (*handler)(int) = std::signal(SIGXFSZ, SIG_IGN);
        NoRoom()
        {
            ::getrlimit(RLIMIT_FSIZE, &was);
            rlimit none = was;
            // A soft limit of 0 makes every write that would grow a file fail.
            none.rlim_cur = 0;
            ::setrlimit(RLIMIT_FSIZE, &none);
        }
        // Restores the limit first and the signal handler second, the reverse of the setup order.
        ~NoRoom()
        {
            ::setrlimit(RLIMIT_FSIZE, &was);
            std::signal(SIGXFSZ, handler);
        }
    };
    const DisplayOverride built = withName(QStringLiteral("Desk"));
    test::TempDir dir;
    fs::create_directory(dir / "kept");
    fs::create_directory(dir / "kept" / "DisplayVendorID-10ac");
    test::writeFile(dir / "kept" / "DisplayVendorID-10ac" / "other", "");
    fs::create_directory(dir / "new");
    {
        NoRoom full;
        // The folder "new" gets its vendor folder made by write; the folder "kept" already has
        // one.
        EXPECT_EQ(systemErrorOf([&] { built.write(dir / "new", false); }), EFBIG);
        EXPECT_EQ(systemErrorOf([&] { built.write(dir / "kept", false); }), EFBIG);
    }
    EXPECT_TRUE(fs::is_empty(dir / "new")) << "the folder it made is gone";
    EXPECT_EQ(listing(dir / "kept" / "DisplayVendorID-10ac"), std::vector<std::string>{"other"})
        << "a folder that was there stays";
}

// IDs are written in lower-case hexadecimal without zero padding, so 0x610 becomes "610" and 0x12
// becomes "12".
TEST(DisplayOverrideTest, NamesFilesInLowerCaseHexadecimal)
{
    test::TempDir dir;
    const DisplayOverride built(0x610, 0x12, makeEDID(0x610, 0x12), std::nullopt, QStringLiteral("Desk"), {});
    EXPECT_EQ(built.write(dir.path(), false), dir / "DisplayVendorID-610" / "DisplayProductID-12");
}

// The vendor folder must be a real directory. A link to another folder is refused and nothing
// appears in the folder it points to. A regular file with that name gives ENOTDIR and is left
// untouched. A missing export folder gives ENOENT.
TEST(DisplayOverrideTest, WritesOnlyIntoARealVendorFolder)
{
    const DisplayOverride built = withName(QStringLiteral("Desk"));

    test::TempDir dir;
    fs::create_directory(dir / "elsewhere");
    fs::create_directory_symlink(dir / "elsewhere", dir / "DisplayVendorID-10ac");
    // Linux reports a link opened as a folder without following it as "not a directory".
    EXPECT_THAT(systemErrorOf([&] { built.write(dir.path(), false); }), testing::AnyOf(ELOOP, ENOTDIR));
    EXPECT_TRUE(fs::is_empty(dir / "elsewhere"));

    test::TempDir other;
    test::writeFile(other / "DisplayVendorID-10ac", "not a folder");
    EXPECT_EQ(systemErrorOf([&] { built.write(other.path(), false); }), ENOTDIR);
    EXPECT_EQ(test::readFile(other / "DisplayVendorID-10ac"), "not a folder");

    EXPECT_EQ(systemErrorOf([&] { built.write(other / "missing", false); }), ENOENT);
}

} // namespace
} // namespace vantile

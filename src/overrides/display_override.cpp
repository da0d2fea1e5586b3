/*
 * Validates the inputs of a display override, serialises them into an XML property list and writes
 * that list into a vendor folder under a chosen export folder. checkedEDID and readEDID check EDID
 * bytes against the vendor and product IDs. smoothModes proposes scaled modes from the panel size.
 * The constructor checks the name and modes, drops duplicate modes and builds the document through
 * PropertyListWriter. write resolves the folder, refuses the system override folders and creates
 * the file relative to opened directory descriptors. Refusals meant for the user are Failure;
 * operating-system errors are std::system_error.
 */
#include "overrides/display_override.h"

#include "overrides/property_list.h"
#include "platform/edid_facts.h"
#include "platform/file_kit.h"
#include "platform/local_process.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <system_error>
#include <unordered_set>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vantile {

namespace {

using Bytes = DisplayOverride::Bytes;
using Failure = DisplayOverride::Failure;

[[noreturn]] void throwOverrideErrno(int error)
{
    throw std::system_error(error, std::generic_category());
}

std::string hex(std::uint32_t value)
{
    std::array<char, 8> text{};
    // Lowercase hex with no padding, so 0x1A2B becomes "1a2b"; eight characters hold any 32-bit
    // value.
    const auto result = std::to_chars(text.data(), text.data() + text.size(), value, 16);
    return std::string(text.data(), result.ptr);
}

// Cc and Cf, the two non-characters U+FFFE and U+FFFF, and any unpaired surrogate (which no
// file can carry as text).
bool printable(const QString& name)
{
    // Walks UTF-16 units and joins a valid surrogate pair into one code point before classifying
    // it.
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar unit = name.at(i);
        char32_t c = unit.unicode();
        if (unit.isHighSurrogate() && i + 1 < name.size() && name.at(i + 1).isLowSurrogate()) {
            c = QChar::surrogateToUcs4(unit, name.at(i + 1));
            ++i;
        } else if (unit.isSurrogate()) {
            return false;
        }
        const QChar::Category category = QChar::category(c);
        if (category == QChar::Other_Control || category == QChar::Other_Format || c == 0xFFFE
            || c == 0xFFFF)
            return false;
    }
    return true;
}

void appendBigEndian(Bytes& out, std::uint32_t value)
{
    out.push_back(static_cast<std::uint8_t>(value >> 24));
    out.push_back(static_cast<std::uint8_t>(value >> 16));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
    out.push_back(static_cast<std::uint8_t>(value));
}

// Each entry is the backing pixel size as two big-endian 32-bit words, plus a third word of 1 for
// scale 2. For example, 1920×1080 at scale 2 gives 3840 and 2160, which is 00 00 0F 00, 00 00 08
// 70, 00 00 00 01.
Bytes scaleResolution(const DisplayOverride::Mode& mode)
{
    constexpr std::int64_t largest = 0xFFFFFFFF;
    if (mode.width < 1 || mode.width > largest || mode.height < 1 || mode.height > largest
        || (mode.scale != 1 && mode.scale != 2))
        throw Failure("Enter positive dimensions and a scale of 1× or 2×.");
    // Cannot overflow: the factors are at most 0xFFFFFFFF and 2, well inside int64, so the check
    // below catches results that are too large.
    const std::int64_t width = mode.width * mode.scale;
    const std::int64_t height = mode.height * mode.scale;
    if (width > largest || height > largest)
        throw Failure("The requested backing size is too large.");

    Bytes entry;
    appendBigEndian(entry, static_cast<std::uint32_t>(width));
    appendBigEndian(entry, static_cast<std::uint32_t>(height));
    if (mode.scale == 2)
        appendBigEndian(entry, 1);
    return entry;
}

bool insideSystemOverrides(const std::filesystem::path& resolved)
{
    static const char* const refused[] = {
        "/Library/Displays/Contents/Resources/Overrides",
        "/System/Library/Displays/Contents/Resources/Overrides",
    };
    // The comparison ignores case and also covers the same folders seen under
    // /System/Volumes/Data. A match needs the exact path or the path followed by a slash, so a
    // sibling such as Overrides2 is not refused.
    const QString path = QString::fromStdString(resolved.string()).toLower();
    for (const char* folder : refused) {
        const QString lower = QString::fromLatin1(folder).toLower();
        for (const QString& candidate : {lower, QStringLiteral("/system/volumes/data") + lower}) {
            if (path == candidate || path.startsWith(candidate + QLatin1Char('/')))
                return true;
        }
    }
    return false;
}

} // namespace

Bytes DisplayOverride::checkedEDID(const Bytes& edid, std::uint32_t vendor, std::uint32_t product)
{
    // Vendor 0 is refused but product 0 is accepted; both must fit in 16 bits.
    if (vendor < 1 || vendor > 0xFFFF || product > 0xFFFF)
        throw Failure("This display does not report a usable EDID vendor and product ID.");
    if (const std::optional<platform::EdidProblem> problem = platform::wholeEdidProblem(edid, true)) {
        switch (problem->fault) {
        case platform::EdidFault::Blocks:
            throw Failure("An EDID must contain complete 128-byte blocks.");
        case platform::EdidFault::Header:
        case platform::EdidFault::Version:
            throw Failure("This file does not contain a recognized EDID 1.x header.");
        case platform::EdidFault::Extensions:
            throw Failure("The EDID extension count does not match the file length.");
        case platform::EdidFault::Checksum:
            // The reported block index is zero-based; the message counts from one.
            throw Failure("EDID block " + std::to_string(problem->block + 1) + " has an invalid checksum.");
        }
    }
    const platform::EdidIdentity identity = *platform::readEdid(edid);
    if (identity.vendor != vendor || identity.model != product)
        throw Failure("The EDID vendor or product ID differs from the selected display.");
    return edid;
}

Bytes DisplayOverride::readEDID(const std::filesystem::path& file, std::uint32_t vendor, std::uint32_t product)
{
    if (file.empty())
        throw Failure("Choose a binary EDID file.");
    // stat comes first so that folders and devices are refused with the plain message before
    // anything is opened.
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0)
        throwOverrideErrno(errno);
    if (!S_ISREG(info.st_mode))
        throw Failure("Choose a binary EDID file.");

    // Something else may stand under the name by now: open without blocking (a FIFO would
    // otherwise wait for a writer) and check what was actually opened.
    platform::OwnedFd fd(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!fd)
        throwOverrideErrno(errno);
    if (::fstat(fd.get(), &info) != 0)
        throwOverrideErrno(errno);
    if (!S_ISREG(info.st_mode))
        throw Failure("Choose a binary EDID file.");

    // One byte more than the largest EDID is enough to refuse anything longer.
    std::string read;
    if (const int error = platform::readAll(fd.get(), read, platform::kEdidLargest + 1))
        throwOverrideErrno(error);
    const Bytes bytes(read.begin(), read.end());
    return checkedEDID(bytes, vendor, product);
}

std::vector<DisplayOverride::Mode> DisplayOverride::smoothModes(std::int64_t panelWidth, std::int64_t panelHeight)
{
    constexpr std::int64_t largest = 2147483647;
    // The lower bound of 2 keeps half at least 1; a width of 2 yields only the single mode of
    // width 1.
    if (panelWidth < 2 || panelWidth > largest || panelHeight < 2 || panelHeight > largest)
        throw Failure("Enter the display's native pixel width and height.");

    // Widths step down from the native width by 64 pixels for each started 4096 of half the width,
    // and half itself is added last. For 3840×2160 the half is 1920 and the step is 64, giving
    // widths 3776, 3712 … 1984 (29 of them) and then 1920; heights keep the panel's proportion and
    // round, so 3776 gives 2124 and 1920 gives 1080.
    const std::int64_t half = panelWidth / 2;
    const std::int64_t step = 64 * ((half + 4095) / 4096);
    std::vector<std::int64_t> widths;
    for (std::int64_t width = panelWidth - step; width > half; width -= step)
        widths.push_back(width);
    widths.push_back(half);

    std::vector<Mode> modes;
    modes.reserve(widths.size());
    for (const std::int64_t width : widths) {
        const double height = std::round(static_cast<double>(width) * static_cast<double>(panelHeight)
                                         / static_cast<double>(panelWidth));
        // Rounding can give 0 for a very flat panel, so the height is held at 1 or more.
        modes.push_back({width, std::max<std::int64_t>(1, static_cast<std::int64_t>(height)), 2});
    }
    return modes;
}

DisplayOverride::DisplayOverride(std::uint32_t vendor, std::uint32_t product, const Bytes& originalEDID,
                                 const std::optional<Bytes>& replacementEDID, const std::optional<QString>& name,
                                 const std::vector<Mode>& modes)
    : vendor_(vendor)
    , product_(product)
{
    // The display's own EDID only proves that the IDs belong to it; it is not stored.
    checkedEDID(originalEDID, vendor, product);

    std::optional<Bytes> replacement;
    if (replacementEDID)
        replacement = checkedEDID(*replacementEDID, vendor, product);

    std::optional<QString> productName;
    if (name) {
        const QString trimmed = name->trimmed();
        // A name that trims to empty counts as no name rather than as an error.
        if (!trimmed.isEmpty()) {
            if (!printable(trimmed))
                throw Failure("Use printable characters for the model name.");
            productName = trimmed;
        }
    }

    std::vector<Bytes> resolutions;
    // Duplicates are dropped by value, and the first occurrence of each keeps its place in the
    // order.
    std::unordered_set<Mode> seen;
    for (const Mode& mode : modes) {
        if (seen.insert(mode).second)
            resolutions.push_back(scaleResolution(mode));
    }

    if (!replacement && !productName && resolutions.empty())
        throw Failure("Add a size, a model name, or a replacement EDID.");

    // Keys go out in a fixed order: vendor and product, then EDID, name and resolutions, each only
    // when present.
    PropertyListWriter plist;
    plist.beginDictionary();
    plist.key(QStringLiteral("DisplayVendorID"));
    plist.integer(vendor);
    plist.key(QStringLiteral("DisplayProductID"));
    plist.integer(product);
    if (replacement) {
        plist.key(QStringLiteral("IODisplayEDID"));
        plist.data(*replacement);
    }
    if (productName) {
        plist.key(QStringLiteral("DisplayProductName"));
        plist.string(*productName);
    }
    if (!resolutions.empty()) {
        plist.key(QStringLiteral("scale-resolutions"));
        plist.beginArray();
        for (const Bytes& entry : resolutions)
            plist.data(entry);
        plist.endArray();
    }
    plist.endDictionary();
    const std::string document = plist.finish();
    // Only the serialised bytes are kept; write uses them without rebuilding the document.
    contents_.assign(document.begin(), document.end());
}

std::filesystem::path DisplayOverride::write(const std::filesystem::path& folder, bool replacingExisting) const
{
    if (folder.empty())
        throw Failure("Choose a local export folder.");
    std::error_code error;
    // absolute and then weakly_canonical resolve symbolic links in the existing part of the path,
    // so a link cannot hide a system folder from the check below.
    std::filesystem::path resolved = std::filesystem::absolute(folder, error);
    if (!error)
        resolved = std::filesystem::weakly_canonical(resolved, error);
    if (error)
        throw std::system_error(error);
    if (insideSystemOverrides(resolved))
        throw Failure("Choose an export folder outside the system display overrides.");

    // Everything after this works relative to the opened folder descriptor, so a rename of the
    // path in the meantime does not redirect the export.
    const platform::OwnedFd chosen(::open(resolved.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!chosen)
        throwOverrideErrno(errno);

    const std::string vendorName = "DisplayVendorID-" + hex(vendor_);
    const std::string productName = "DisplayProductID-" + hex(product_);

    // An existing vendor folder is reused; madeVendorFolder records whether this call created it,
    // for the cleanup below.
    const bool madeVendorFolder = ::mkdirat(chosen.get(), vendorName.c_str(), 0755) == 0;
    if (!madeVendorFolder && errno != EEXIST)
        throwOverrideErrno(errno);
    // Whatever stands under the vendor name must be a real folder, never a link to elsewhere.
    const platform::OwnedFd vendorFolder(
        ::openat(chosen.get(), vendorName.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW));
    if (!vendorFolder)
        throwOverrideErrno(errno);

    const std::string_view contents(reinterpret_cast<const char*>(contents_.data()), contents_.size());
    const platform::WholeFile how{.mode = 0644, .exactMode = false, .sync = false};
    // An EEXIST from the exclusive create becomes the Failure below; any other nonzero result goes
    // out as a system error.
    const int failure = replacingExisting ? platform::replaceFile(vendorFolder.get(), productName, contents, how)
                                          : platform::createFile(vendorFolder.get(), productName, contents, how);
    // A failed export (a full disk) leaves behind no folder it made: only an empty one is removed.
    if (failure != 0 && madeVendorFolder)
        ::unlinkat(chosen.get(), vendorName.c_str(), AT_REMOVEDIR);
    if (failure == EEXIST && !replacingExisting)
        throw Failure("An override already exists here. Choose another folder or confirm replacement.");
    if (failure != 0)
        throwOverrideErrno(failure);
    // The returned path is built on the resolved folder, for example
    // <resolved>/DisplayVendorID-1a2b/DisplayProductID-c3d.
    return resolved / vendorName / productName;
}

} // namespace vantile

/*
 * Lists the connected DRM connectors of a sysfs tree with their EDID and I2C bus.
 * connectedConnectors() scans class/drm for cardN-NAME entries whose status reads "connected". It
 * reads each one's edid file up to kEdidLargest bytes, finds its bus through busOf(), then sorts
 * by card number and connector name.
 */
#include "platform/linuxhw/drm_connectors.h"

#include "platform/edid_facts.h"
#include "platform/file_kit.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <iterator>
#include <system_error>
#include <tuple>

namespace vantile::platform::linuxhw {
namespace {

namespace fs = std::filesystem;

std::optional<unsigned> numberAfter(std::string_view text, std::string_view prefix)
{
    // "card12" gives 12; a bare "card", "cardX" or "card1a" gives none.
    if (text.size() <= prefix.size() || text.substr(0, prefix.size()) != prefix)
        return std::nullopt;
    text.remove_prefix(prefix.size());
    unsigned value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || !std::isdigit(static_cast<unsigned char>(text[0])))
        return std::nullopt;
    return value;
}

Bytes readSmallFile(const fs::path& path, std::size_t limit)
{
    const std::optional<std::string> bytes = readFile(path, nullptr, limit);
    // An unreadable file reads as empty bytes, so a missing edid leaves the connector's EDID
    // empty.
    return bytes ? Bytes(bytes->begin(), bytes->end()) : Bytes{};
}

bool connected(const fs::path& folder)
{
    const Bytes status = readSmallFile(folder / "status", 64);
    std::string text(status.begin(), status.end());
    // A trailing newline is dropped; "disconnected" or "unknown" counts as not connected.
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text == "connected";
}

std::optional<unsigned> busOf(const fs::path& folder)
{
    std::error_code error;
    const fs::path link = fs::read_symlink(folder / "ddc", error);
    // The link's target ends in the adapter's name: .../i2c-5 gives bus 5. Otherwise the
    // connector's children are searched.
    if (!error)
        if (auto bus = i2cBusNumber(link.filename().string()))
            return bus;
    std::optional<unsigned> lowest;
    // With children i2c-7 and i2c-3, bus 3 is chosen; a read error ends the scan with what was
    // found.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const auto bus = i2cBusNumber(it->path().filename().string());
        if (bus && (!lowest || *bus < *lowest))
            lowest = bus;
    }
    return lowest;
}

} // namespace

std::optional<unsigned> i2cBusNumber(std::string_view name)
{
    return numberAfter(name, "i2c-");
}

std::vector<DrmConnector> connectedConnectors(const fs::path& sysfs)
{
    struct Found {
        unsigned card;
        DrmConnector connector;
    };
    std::vector<Found> found;
    std::error_code error;
    for (fs::directory_iterator it(sysfs / "class" / "drm", error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        const std::size_t dash = name.find('-');
        // Names without a dash or ending in one, such as "card0", are skipped.
        if (dash == std::string::npos || dash + 1 == name.size())
            continue;
        const auto card = numberAfter(std::string_view(name).substr(0, dash), "card");
        if (!card || !connected(it->path()))
            continue;
        DrmConnector c;
        c.name = name;
        c.connector = name.substr(dash + 1);
        c.edid = readSmallFile(it->path() / "edid", kEdidLargest);
        c.bus = busOf(it->path());
        found.push_back({*card, std::move(c)});
    }
    // Card numbers sort numerically, so card2 precedes card10; connector names sort as strings, so
    // "DP-10" precedes "DP-2".
    std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
        return std::tie(a.card, a.connector.connector) < std::tie(b.card, b.connector.connector);
    });
    std::vector<DrmConnector> list;
    list.reserve(found.size());
    for (Found& f : found)
        list.push_back(std::move(f.connector));
    return list;
}

} // namespace vantile::platform::linuxhw

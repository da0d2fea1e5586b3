/*
 * Finds and reads kernel backlight devices under a sysfs root. builtInDevice() first walks
 * class/drm, collecting every card's resolved device and the places tied to built-in connectors.
 * It then ranks each backlight in class/backlight that has a readable maximum, by type, by whether
 * its parent is one of those places, and by name. Failures become empty optionals, never
 * exceptions.
 */
#include "platform/linuxhw/backlight_sysfs.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <set>
#include <tuple>
#include <vector>

namespace vantile::platform::linuxhw {
namespace {

namespace fs = std::filesystem;

std::optional<std::string> firstLine(const fs::path& file)
{
    std::ifstream in(file);
    std::string line;
    if (!in || !std::getline(in, line))
        return std::nullopt;
    // Trailing blanks and a carriage return are trimmed because number() rejects any text after
    // the digits.
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r'))
        line.pop_back();
    return line;
}

std::optional<std::uint32_t> number(const fs::path& file)
{
    const std::optional<std::string> text = firstLine(file);
    if (!text || text->empty())
        return std::nullopt;
    std::uint32_t value = 0;
    const char* end = text->data() + text->size();
    auto [at, error] = std::from_chars(text->data(), end, value);
    // Leading spaces, a sign, trailing text or a value beyond 32 bits give none; "255" gives 255.
    if (error != std::errc{} || at != end)
        return std::nullopt;
    return value;
}

// Where a link of sysfs leads; empty when it leads nowhere.
fs::path resolved(const fs::path& path)
{
    std::error_code error;
    fs::path target = fs::canonical(path, error);
    // canonical follows every link, so two sysfs links to one device compare equal as paths.
    return error ? fs::path{} : target;
}

bool within(const fs::path& path, const fs::path& folder)
{
    if (path.empty() || folder.empty())
        return false;
    // The test compares path components, not characters: /a/b is within /a, but /ab is not.
    auto [end, at] = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
    return end == folder.end();
}

// "card0-eDP-1": the card's name when the connector is a built-in one.
std::optional<std::string> builtInConnectorCard(const std::string& name)
{
    const std::size_t dash = name.find('-');
    // dash == 4 rejects "card-eDP-1", where no card number precedes the dash.
    if (name.rfind("card", 0) != 0 || dash == std::string::npos || dash == 4)
        return std::nullopt;
    if (!std::all_of(name.begin() + 4, name.begin() + std::ptrdiff_t(dash), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    const std::string connector = name.substr(dash + 1);
    for (const char* kind : {"eDP-", "LVDS-", "DSI-"})
        if (connector.rfind(kind, 0) == 0)
            return name.substr(0, dash);
    return std::nullopt;
}

bool isCard(const std::string& name)
{
    // "card0" passes; "card0-eDP-1" fails on the dash, so connectors never count as cards.
    return name.size() > 4 && name.rfind("card", 0) == 0
        && std::all_of(name.begin() + 4, name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

int typeRank(const std::string& type)
{
    if (type == "firmware")
        return 0;
    if (type == "platform")
        return 1;
    if (type == "raw")
        return 2;
    return -1;
}

std::vector<std::string> entries(const fs::path& folder)
{
    std::vector<std::string> names;
    std::error_code error;
    // A read error ends the listing with the names gathered so far; sorting fixes the visiting
    // order.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        names.push_back(it->path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

std::optional<BacklightDevice> BacklightSysfs::builtInDevice() const
{
    const fs::path drm = root_ / "class" / "drm";
    // A parent counts as the built-in panel's when it is the card's device, the card itself or
    // one of its built-in connectors; another connector of the card drives an outside monitor.
    std::set<fs::path> panelParents;
    std::vector<fs::path> cardDevices;
    for (const std::string& name : entries(drm)) {
        if (isCard(name)) {
            if (fs::path device = resolved(drm / name / "device"); !device.empty())
                cardDevices.push_back(device);
            continue;
        }
        const std::optional<std::string> card = builtInConnectorCard(name);
        if (!card)
            continue;
        // The connector, its card and the card's device are all recorded, so a backlight hanging
        // on any of them counts as on the panel's card.
        for (const fs::path& place : {resolved(drm / name), resolved(drm / *card), resolved(drm / *card / "device")})
            if (!place.empty())
                panelParents.insert(place);
    }
    // Without a built-in connector no backlight is taken, not even a firmware one.
    if (panelParents.empty())
        return std::nullopt;

    std::optional<BacklightDevice> best;
    std::tuple<int, int, std::string> bestRank;
    const fs::path backlights = root_ / "class" / "backlight";
    for (const std::string& name : entries(backlights)) {
        BacklightDevice device{name, firstLine(backlights / name / "type").value_or(""), backlights / name};
        const int type = typeRank(device.type);
        if (type < 0 || !maxBrightness(device))
            continue;
        const fs::path parent = resolved(device.path / "device");
        const bool onPanelCard = panelParents.contains(parent);
        // A parent anywhere under a card's resolved device counts as on a card; an unresolvable
        // parent is under no card.
        const bool onAnyCard = std::any_of(cardDevices.begin(), cardDevices.end(),
                                           [&parent](const fs::path& card) { return within(parent, card); });
        // A raw device drives what it hangs on; firmware and platform interfaces exist for the
        // built-in panel alone.
        if (!onPanelCard && (type == 2 || onAnyCard))
            continue;
        // Tuples compare in order: a firmware device beside the card, (0, 1, "x"), beats a raw one
        // on it, (2, 0, "y").
        std::tuple<int, int, std::string> rank{type, onPanelCard ? 0 : 1, name};
        if (!best || rank < bestRank) {
            best = std::move(device);
            bestRank = std::move(rank);
        }
    }
    return best;
}

std::optional<std::uint32_t> BacklightSysfs::maxBrightness(const BacklightDevice& device) const
{
    std::optional<std::uint32_t> max = number(device.path / "max_brightness");
    if (!max || *max == 0)
        return std::nullopt;
    return max;
}

std::optional<double> BacklightSysfs::level(const BacklightDevice& device) const
{
    // With a maximum of 255, an actual of 128 gives about 0.502; 300 is capped at 1.
    const std::optional<std::uint32_t> max = maxBrightness(device);
    const std::optional<std::uint32_t> actual = number(device.path / "actual_brightness");
    if (!max || !actual)
        return std::nullopt;
    // A driver may report more than its maximum; a level is a fraction of the whole.
    return std::min(1.0, double(*actual) / double(*max));
}

} // namespace vantile::platform::linuxhw

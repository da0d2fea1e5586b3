#include "display/native_modes.h"

#include <cmath>
#include <cstring>
#include <mutex>
#include <algorithm>

namespace vantile::NativeHiDPIModes {
namespace {

constexpr const char* kLibrary = "/System/Library/PrivateFrameworks/SkyLight.framework/SkyLight";
constexpr const char* kNames[] = {"CGSGetNumberOfDisplayModes", "CGSGetDisplayModeDescriptionOfLength",
                                  "CGSGetCurrentDisplayMode", "CGSConfigureDisplayMode"};
constexpr std::int32_t kMaxModes = 16384;

std::uint32_t read32(const std::uint8_t* p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

// Count and current number as the table reads them: the count must lie in 1...16384 and
// the current number must be answered without error and not be negative. Both are reset
// first so a failing call cannot pass on an earlier value.
struct Header {
    std::int32_t count = 0;
    std::int32_t current = -1;
};

std::optional<Header> readHeader(platform::WindowServerModes& modes, DisplayID display)
{
    Header h;
    modes.numberOfModes(display, &h.count);
    if (h.count < 1 || h.count > kMaxModes)
        return std::nullopt;
    if (modes.currentModeNumber(display, &h.current) != platform::kSuccess || h.current < 0)
        return std::nullopt;
    return h;
}

} // namespace

const API* API::shared()
{
    // Kept per platform so that a test's world is asked about its own names; in the
    // product there is one platform and the lookup happens once.
    static std::mutex mutex;
    static std::optional<std::uint64_t> loadedFor;
    static std::optional<API> loaded;
    std::lock_guard guard(mutex);
    platform::Platform& platform = platform::current();
    if (loadedFor != platform::generation()) {
        loadedFor = platform::generation();
        loaded.reset();
        platform::PrivateNames& names = platform.privateNames();
        bool all = names.openLibrary(kLibrary);
        for (const char* name : kNames)
            all = all && names.lookup(name);
        if (all)
            loaded = API(platform.windowServer());
    }
    return loaded ? &*loaded : nullptr;
}

std::optional<Entry> API::entry(DisplayID display, std::int32_t index) const
{
    std::uint8_t record[platform::WindowServerModes::kDescriptionLength] = {};
    modes_->modeDescription(display, index, record, sizeof record);
    Entry e;
    e.number = std::int32_t(read32(record));
    e.flags = read32(record + 4);
    std::uint32_t width = read32(record + 8);
    std::uint32_t height = read32(record + 12);
    std::uint32_t rate = read32(record + 188);
    float scale = 0;
    std::memcpy(&scale, record + 208, sizeof scale);
    if (e.number < 0 || width == 0 || height == 0 || (scale != 1.0f && scale != 2.0f))
        return std::nullopt;
    // Sizes beyond int are not a real mode; refusing them keeps later arithmetic in range.
    if (width > 0x7FFFFFFF / 2 || height > 0x7FFFFFFF / 2)
        return std::nullopt;
    e.width = int(width);
    e.height = int(height);
    e.scale = int(scale);
    e.hz = double(rate) / 65536.0;
    return e;
}

std::optional<Table> table(DisplayID display, const platform::ModeRef& quartz)
{
    const API* api = API::shared();
    if (!api || !quartz || !platform::current().displays().isOnline(display))
        return std::nullopt;
    auto first = readHeader(api->modes(), display);
    if (!first)
        return std::nullopt;

    Table t;
    t.entries.reserve(std::size_t(first->count));
    for (std::int32_t index = 0; index < first->count; ++index)
        if (auto e = api->entry(display, index))
            t.entries.push_back(*e);
    std::vector<std::int32_t> numbers;
    numbers.reserve(t.entries.size());
    for (const Entry& e : t.entries)
        numbers.push_back(e.number);
    // The window server normally answers its numbers in order; sorting is then not needed.
    if (!std::is_sorted(numbers.begin(), numbers.end()))
        std::sort(numbers.begin(), numbers.end());
    if (std::adjacent_find(numbers.begin(), numbers.end()) != numbers.end())
        return std::nullopt;

    auto second = readHeader(api->modes(), display);
    if (!second || second->count != first->count || second->current != first->current)
        return std::nullopt;

    for (const Entry& e : t.entries)
        if (e.number == first->current) {
            if (!e.agrees(*quartz))
                return std::nullopt;
            t.current = e;
            return t;
        }
    return std::nullopt;
}

std::optional<Entry> active(DisplayID display, const platform::ModeRef& quartz)
{
    const API* api = API::shared();
    if (!api || !quartz)
        return std::nullopt;
    if (quartz->pixelWidth != 2 * std::int64_t(quartz->width) || quartz->pixelHeight != 2 * std::int64_t(quartz->height))
        return std::nullopt;
    auto header = readHeader(api->modes(), display);
    if (!header)
        return std::nullopt;
    // The window server usually numbers its table by index; then one read is enough.
    if (header->current < header->count) {
        auto e = api->entry(display, header->current);
        if (e && e->number == header->current && e->agrees(*quartz))
            return e;
    }
    auto whole = table(display, quartz);
    return whole ? std::optional(whole->current) : std::nullopt;
}

} // namespace vantile::NativeHiDPIModes

/*
 * Turns public display modes into OvraMode values, filters and orders mode lists, and maps a
 * chosen OvraMode back to something that can be applied: a public mode handle or a number in the
 * window server's private table. Modes carrying a nativeNumber are resolved through
 * NativeHiDPIModes; others are matched against the panel's live mode and its listed usable modes.
 */
#include "display/panel.h"

#include "display/snapshot_kit.h"

#include <algorithm>
#include <cmath>

namespace vantile {
namespace {

using snapshot_kit::services;
using snapshot_kit::supplementalMode;

} // namespace

OvraMode readMode(const platform::DisplayMode& mode)
{
    // Infinite, NaN or negative rates become 0, which rateLabel shows as the system default.
    double hz = std::isfinite(mode.refreshRate) && mode.refreshRate >= 0 ? mode.refreshRate : 0;
    return {mode.ioModeID, mode.width, mode.height, mode.pixelWidth, mode.pixelHeight, hz, std::nullopt};
}

bool isUsable(const platform::DisplayMode& mode)
{
    using namespace platform::modeflags;
    return mode.width > 0 && mode.height > 0 && mode.usableForDesktop && (mode.ioFlags & (kInterlaced | kNeverShow)) == 0
        && (mode.ioFlags & (kValid | kSafe)) == (kValid | kSafe);
}

void sortModes(std::vector<OvraMode>& modes)
{
    // Width, height, pixel width, pixel height, then rate, all descending: 1440×900 HiDPI
    // (2880×1800 pixels) sorts before 1440×900 at 1× (1440×900 pixels).
    std::stable_sort(modes.begin(), modes.end(), [](const OvraMode& a, const OvraMode& b) {
        if (a.width != b.width)
            return a.width > b.width;
        if (a.height != b.height)
            return a.height > b.height;
        if (a.pixelWidth != b.pixelWidth)
            return a.pixelWidth > b.pixelWidth;
        if (a.pixelHeight != b.pixelHeight)
            return a.pixelHeight > b.pixelHeight;
        return a.hz > b.hz;
    });
}

std::optional<OvraMode> Panel::current() const
{
    if (!mode)
        return std::nullopt;
    // When the public mode's flags masked with 0x200002 equal 0x200000 and the entry captured with
    // the snapshot is supplemental, that entry is reported instead of the public mode.
    if ((mode->ioFlags & 0x200002) == 0x200000 && nativeAtCapture && nativeAtCapture->isSupplemental())
        return supplementalMode(*nativeAtCapture);
    return readMode(*mode);
}

std::vector<ModeRef> Panel::quartzModes() const
{
    return services().allModes(id, true).value_or(std::vector<ModeRef>{});
}

std::vector<ModeRef> Panel::availableModes(const std::vector<ModeRef>& modes)
{
    std::vector<ModeRef> usable;
    for (const ModeRef& m : modes)
        if (m && isUsable(*m))
            usable.push_back(m);
    return usable;
}

ModeRoute Panel::resolveMode(const OvraMode& target) const
{
    // Without a nativeNumber the target is a public mode. The live mode is reused if id, sizes and
    // rate match exactly; otherwise the listed usable modes are searched.
    if (!target.nativeNumber) {
        if (mode) {
            OvraMode now = readMode(*mode);
            if (now.id == target.id && sameSizes(now, target) && now.hz == target.hz)
                return ModeRoute::quartz(mode);
        }
        ModeRef first;
        for (const ModeRef& m : availableModes(quartzModes())) {
            OvraMode candidate = readMode(*m);
            if (!sameMode(candidate, target, kSameTimingRate))
                continue;
            // Among modes matching by size and rate, one with the same id wins; otherwise the
            // first match in list order is used.
            if (candidate.id == target.id)
                return ModeRoute::quartz(m);
            if (!first)
                first = m;
        }
        if (first)
            return ModeRoute::quartz(first);
        throw DisplayFailure(QStringLiteral("The selected resolution or refresh rate is no longer available."));
    }

    std::optional<NativeHiDPIModes::Table> table;
    // The table is read only when the target's id equals kSupplementalModeBase plus its
    // nativeNumber. Any other id ends in the same failure as an unreadable table.
    if (target.id == kSupplementalModeBase + *target.nativeNumber)
        table = NativeHiDPIModes::table(id, mode);
    if (!table)
        throw DisplayFailure(QStringLiteral("The supplemental display mode is no longer available."));
    std::vector<std::int32_t> candidates;
    for (const NativeHiDPIModes::Entry& e : table->entries) {
        if (e.isSupplemental() && e.width == target.width && e.height == target.height
            && 2 * std::int64_t(e.width) == target.pixelWidth && 2 * std::int64_t(e.height) == target.pixelHeight
            && platform::sameRate(e.hz, target.hz, kSameTimingRate))
            candidates.push_back(e.number);
    }
    // The saved number is preferred while it still names a matching entry. With candidates 7 and
    // 12 and a saved 12, 12 is used; with only 9 left, the saved 12 becomes 9; two other
    // candidates throw.
    if (std::find(candidates.begin(), candidates.end(), *target.nativeNumber) != candidates.end())
        return ModeRoute::native(*target.nativeNumber);
    // The window server renumbered the timing; a unique match is still the same timing.
    if (candidates.size() == 1)
        return ModeRoute::native(candidates.front());
    throw DisplayFailure(QStringLiteral("The supplemental display timing changed. Choose it again."));
}

} // namespace vantile

/*
 * Checks a private mode-table entry against a public mode, and classifies entries by scale and
 * flags.
 */
#include "display/native_mode_entry.h"

#include "platform/same_rate.h"

namespace vantile::NativeHiDPIModes {

bool Entry::agrees(const platform::DisplayMode& quartz) const
{
    // Pixel size must be point size times scale, computed in 64 bits: 1440×900 at scale 2 needs
    // 2880×1800.
    return width == quartz.width && height == quartz.height && std::int64_t(width) * scale == quartz.pixelWidth
        && std::int64_t(height) * scale == quartz.pixelHeight && platform::sameRate(hz, quartz.refreshRate, platform::kSameRoundedRate);
}

bool Entry::isSupplemental() const
{
    return scale == 2 && (flags & 0xC1) == 0x1 && (flags & 0x200002) != 0;
}

} // namespace vantile::NativeHiDPIModes

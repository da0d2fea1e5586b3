/*
 * Builds the transfer curves a simulated display shows, from the stored data or from three gamma
 * ramps of size entries. Single-slot overrides from entries are laid on top. isDefault is true
 * only for 256 linear entries with no data, overrides, capacity, read count, quantum or ignoring
 * of installs.
 */
#include "platform/sim/world_model.h"

#include <cmath>
#include <limits>
#include <vector>

namespace vantile::platform::sim {
namespace {

// Beyond the float range the conversion would be undefined.
float narrowLevel(double v)
{
    constexpr double kMax = std::numeric_limits<float>::max();
    // Finite values beyond the float range become an infinity of the same sign; NaN and infinities
    // convert as they are.
    if (std::isfinite(v) && std::fabs(v) > kMax)
        return v > 0 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
    return float(v);
}

} // namespace

TransferCurves SimTransfer::calibration() const
{
    TransferCurves curves;
    if (data) {
        curves = *data;
    } else {
        std::vector<float>* channels[] = {&curves.red, &curves.green, &curves.blue};
        for (int c = 0; c < 3; ++c) {
            channels[c]->resize(size);
            for (std::uint32_t i = 0; i < size; ++i)
                (*channels[c])[i] = size < 2 ? 0.0f : float(std::pow(double(i) / double(size - 1), gamma[std::size_t(c)]));
        }
    }
    std::vector<float>* channels[] = {&curves.red, &curves.green, &curves.blue};
    for (const TransferEntry& e : entries)
        if (e.channel >= 0 && e.channel < 3 && e.index < channels[e.channel]->size())
            (*channels[e.channel])[e.index] = narrowLevel(e.value);
    return curves;
}

bool SimTransfer::isDefault() const
{
    return size == 256 && gamma == std::array<double, 3>{1, 1, 1} && !data && entries.empty() && !capacity
        && !readCount && quantum == 0 && !ignoresInstalls;
}

} // namespace vantile::platform::sim

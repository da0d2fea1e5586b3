/*
 * Derives two pickers from a display's mode list: resolution steps sharing the current mode's
 * scale, rate and shape, and the refresh rates offered at the current size.
 */
#include "display/model.h"

#include <QJsonValue>

#include <algorithm>
#include <cmath>
#include <set>
#include <stdexcept>

namespace vantile {

std::vector<OvraMode> OvraDisplay::sliderModes() const
{
    if (!current)
        return {};
    // A mode is kept when its ratio is within 0.025 of the current one: 1680×1050 (1.6) joins a
    // 1440×900 (1.6) display, 1920×1080 (1.778) does not. The negated test also drops a NaN ratio.
    const double aspect = double(current->width) / double(current->height);
    std::vector<OvraMode> kept;
    for (const OvraMode& m : modes) {
        if (m.isHiDPI() != current->isHiDPI() || !platform::sameRate(m.hz, current->hz, kSameShownRate))
            continue;
        if (!(std::fabs(double(m.width) / double(m.height) - aspect) < 0.025))
            continue;
        kept.push_back(m);
    }
    // Stable sort by width, then the first mode seen for each width×height is kept, so among
    // duplicates of one size the earliest in modes order survives.
    std::stable_sort(kept.begin(), kept.end(), [](const OvraMode& a, const OvraMode& b) { return a.width < b.width; });
    std::vector<OvraMode> steps;
    std::set<std::pair<int, int>> seen;
    for (const OvraMode& m : kept)
        if (seen.insert({m.width, m.height}).second)
            steps.push_back(m);
    return steps;
}

std::vector<OvraMode> OvraDisplay::refreshModes() const
{
    if (!current)
        return {};
    std::vector<OvraMode> kept;
    for (const OvraMode& m : modes)
        if (m.width == current->width && m.height == current->height && m.pixelWidth == current->pixelWidth
            && m.pixelHeight == current->pixelHeight)
            kept.push_back(m);
    // Highest rate first; equal rates keep their order from modes.
    std::stable_sort(kept.begin(), kept.end(), [](const OvraMode& a, const OvraMode& b) { return a.hz > b.hz; });
    return kept;
}

} // namespace vantile

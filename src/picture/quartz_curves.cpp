/*
 * Reads, rewrites and installs a display's red, green and blue transfer tables through the
 * platform's TransferTables service. reading() sizes its buffers by the reported capacity, reads,
 * trims the tables to the count actually returned and checks that every entry lies in 0...1.
 * adjusting() builds new tables by resampling the existing ones through gamma, contrast and
 * warmth, install() hands tables back to the display, and matches() compares two sets within a
 * tolerance. Every failure reaches the caller as an AdjustmentError carrying a sentence the user
 * reads.
 */
#include "picture/quartz_curves.h"

#include "display/display_failure.h"
#include "platform/display_services.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace vantile {
namespace {

constexpr std::uint32_t kMinEntries = 2;
constexpr std::uint32_t kMaxEntries = 65536;

bool inUnitRange(const std::vector<float>& channel)
{
    // Written so that a NaN fails.
    return std::all_of(channel.begin(), channel.end(), [](float v) { return v >= 0.0f && v <= 1.0f; });
}

std::vector<float> resample(const std::vector<float>& table, const OvraColorValues& values, double gain)
{
    const std::size_t n = table.size();
    // A table of 0 or 1 entries is returned unchanged; otherwise last would be 0 and the division
    // below would divide by zero.
    if (n < kMinEntries)
        return table;
    const double last = double(n - 1);
    std::vector<float> out(n);
    for (std::size_t i = 0; i < n; ++i) {
        // The position x = i / last is bent to x^(1/gamma), then spread around 0.5 by contrast:
        // with 256 entries, i = 51 (x = 0.2), gamma 1 and contrast 1.5, y = (0.2 − 0.5) × 1.5 +
        // 0.5 = 0.05.
        double y = (std::pow(double(i) / last, 1.0 / values.gamma) - 0.5) * values.contrast + 0.5;
        y = std::clamp(y, 0.0, 1.0);
        // Continuing the example with gain 1: f = 0.05 × 255 = 12.75, so k = 12, k2 = 13 and the
        // fraction is 0.75.
        const double f = y * gain * last;
        const std::size_t k = std::size_t(f);
        // k2 is capped at the last entry, so when f equals last both reads land on the last entry
        // and the fraction is 0.
        const std::size_t k2 = std::min(k + 1, n - 1);
        // The fraction in single precision, like the tables themselves.
        const float fraction = float(f - double(k));
        out[i] = table[k] + (table[k2] - table[k]) * fraction;
    }
    return out;
}

bool channelMatches(const std::vector<float>& a, const std::vector<float>& b, float tolerance)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!(std::fabs(a[i] - b[i]) <= tolerance))
            return false;
    return true;
}

} // namespace

QuartzCurves QuartzCurves::reading(DisplayID display)
{
    platform::TransferTables& tables = platform::current().transferTables();
    const std::uint32_t capacity = tables.capacity(display);
    // A capacity outside 2...65536, such as 0 from a platform without tables, fails before
    // anything is allocated.
    if (capacity < kMinEntries || capacity > kMaxEntries)
        throw AdjustmentError(QStringLiteral("This display has no readable color transfer table."));
    QuartzCurves curves;
    curves.red.assign(capacity, 0.0f);
    curves.green.assign(capacity, 0.0f);
    curves.blue.assign(capacity, 0.0f);
    std::uint32_t count = 0;
    const std::int32_t status =
        tables.read(display, capacity, curves.red.data(), curves.green.data(), curves.blue.data(), &count);
    // The count must be at least 2 and must fit in the buffers that were handed over.
    if (status != platform::kSuccess || count < kMinEntries || count > capacity)
        throw AdjustmentError(QStringLiteral(u"%1 could not read this display’s color calibration.").arg(desktopSubject()));
    // The buffers shrink to the entries actually read, so the table length is count rather than
    // capacity.
    curves.red.resize(count);
    curves.green.resize(count);
    curves.blue.resize(count);
    if (!inUnitRange(curves.red) || !inUnitRange(curves.green) || !inUnitRange(curves.blue))
        throw AdjustmentError(
            QStringLiteral("The current display calibration is outside the range the colour adjustments support."));
    return curves;
}

void QuartzCurves::install(DisplayID display) const
{
    const std::int32_t status = platform::current().transferTables().install(
        display, std::uint32_t(red.size()), red.data(), green.data(), blue.data());
    if (status != platform::kSuccess)
        throw AdjustmentError(QStringLiteral("%1 rejected the color table (%2).").arg(desktopSubject(), failureReason(status)));
}

QuartzCurves QuartzCurves::adjusting(const OvraColorValues& values) const
{
    QuartzCurves out;
    out.red = resample(red, values, 1.0);
    // Warmth lowers green and blue only: warmth 1 gives gains of 0.86 for green and 0.52 for blue,
    // so blue is then read from at most about half way up its table.
    out.green = resample(green, values, 1.0 - 0.14 * values.warmth);
    out.blue = resample(blue, values, 1.0 - 0.48 * values.warmth);
    return out;
}

bool QuartzCurves::matches(const QuartzCurves& a, const QuartzCurves& b, float tolerance)
{
    return channelMatches(a.red, b.red, tolerance) && channelMatches(a.green, b.green, tolerance)
        && channelMatches(a.blue, b.blue, tolerance);
}

} // namespace vantile

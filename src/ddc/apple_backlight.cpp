#include "ddc/apple_backlight.h"

#include "ddc/ddc_timing.h"
#include "ddc/hardware_clock.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>
#include <optional>

namespace vantile {
namespace {

constexpr std::uint32_t kAppleVendor = 0x610;
constexpr double kUnchanged = 0.0001;
constexpr double kConfirmed = 0.02;

bool stillWanted(const OVAbortCallback& wanted) { return !wanted || wanted(); }

bool isFraction(double value) { return std::isfinite(value) && value >= 0 && value <= 1; }

// The level a device of `levels` steps is sent for `value` from `current`: the nearest step,
// and one step on where that is the current one but the value asks to move (a 5% step of a
// device of 7 steps would never leave it). Continuous devices (0) are sent the value itself.
double deviceLevel(double value, double current, std::uint32_t levels)
{
    if (levels == 0)
        return value;
    const double steps = double(levels);
    const double now = std::round(current * steps);
    double wanted = std::round(value * steps);
    if (wanted == now && std::fabs(value - current) >= kConfirmed)
        wanted = std::clamp(now + (value > current ? 1 : -1), 0.0, steps);
    return wanted / steps;
}

bool readBacklight(platform::DisplayID display, double& value)
{
    platform::DisplayServices& displays = platform::current().displays();
    if (!displays.isOnline(display))
        return false;
    if (!displays.isBuiltin(display) && displays.vendorNumber(display) != kAppleVendor)
        return false;
    platform::BacklightService* service = ddc::loadAppleLightControls();
    if (!service)
        return false;
    float level = std::numeric_limits<float>::quiet_NaN();
    if (service->brightness(display, &level) != 0 || !std::isfinite(level) || level < 0 || level > 1)
        return false;
    value = double(level);
    return true;
}

} // namespace

namespace ddc {

platform::BacklightService* loadAppleLightControls()
{
    // Once for the process's platform; again only when a test installs another.
    static std::mutex mutex;
    static std::optional<std::uint64_t> loadedFor;
    static platform::BacklightService* loaded = nullptr;
    std::lock_guard guard(mutex);
    if (loadedFor != platform::generation()) {
        loadedFor = platform::generation();
        platform::Platform& platform = platform::current();
        platform::PrivateNames& names = platform.privateNames();
        bool all = names.openLibrary(platform::BacklightService::kLibrary)
            && names.lookup(platform::BacklightService::kGetName) && names.lookup(platform::BacklightService::kSetName);
        loaded = all ? &platform.backlight() : nullptr;
    }
    return loaded;
}

} // namespace ddc

bool OVReadAppleBacklight(platform::DisplayID display, double& value) noexcept
{
    try {
        return readBacklight(display, value);
    } catch (...) {
        return false;
    }
}

bool OVWriteAppleBacklight(platform::DisplayID display, double value, const OVAbortCallback& wanted,
                           double& confirmed) noexcept
{
    if (!isFraction(value))
        return false;
    try {
        if (!stillWanted(wanted))
            return false;
        double current = 0;
        if (!readBacklight(display, current))
            return false;
        confirmed = current;
        platform::BacklightService* service = ddc::loadAppleLightControls();
        if (!service)
            return false;
        // A level equal to the device's present one is not sent.
        value = deviceLevel(value, current, service->levels(display));
        if (std::fabs(current - value) < kUnchanged)
            return true;
        if (!stillWanted(wanted))
            return false;
        if (service->setBrightness(display, float(value)) != 0)
            return false;
        for (int read = 0; read < ddc::timing::kBacklightConfirmingReads; ++read) {
            if (!stillWanted(wanted))
                return false;
            if (read > 0)
                ddc::clock().sleep(ddc::timing::kBacklightConfirmInterval);
            double shown = 0;
            if (!readBacklight(display, shown))
                continue;
            confirmed = shown;
            if (std::fabs(shown - value) <= kConfirmed)
                return true;
        }
        return false;
    } catch (...) {
        return false;
    }
}

} // namespace vantile

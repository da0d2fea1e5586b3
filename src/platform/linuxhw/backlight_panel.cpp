/*
 * Implements the built-in panel's backlight. device() checks that the display is built in and asks
 * BacklightSysfs for its device. level() reads that device's fraction, and setLevel() scales 0...1
 * to the device's maximum and writes it directly or through BacklightLogind. The
 * platform-interface methods wrap these, turning any exception into a status or 0.
 */
#include "platform/linuxhw/backlight_panel.h"

#include "platform/display_services.h"
#include "platform/file_kit.h"

#include <cerrno>
#include <cmath>
#include <stdexcept>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

namespace vantile::platform::linuxhw {
namespace {

// Every byte of `text` into the attribute; the error number when the kernel refuses it.
int writeAttribute(const std::filesystem::path& file, const std::string& text)
{
    const int fd = ::open(file.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    int error = writeAll(fd, text);
    // A close error is reported only when the write succeeded, and EINTR from close is not
    // counted.
    if (::close(fd) != 0 && error == 0 && errno != EINTR)
        error = errno;
    return error;
}

} // namespace

PanelBacklight::PanelBacklight(BuiltInTest builtIn, std::filesystem::path sysfsRoot, std::string busAddress)
    : builtIn_(std::move(builtIn))
    , sysfs_(std::move(sysfsRoot))
    , logind_(std::move(busAddress))
{
}

BacklightDevice PanelBacklight::device(DisplayID display) const
{
    // An empty test rejects every display, so no display reaches a backlight without one.
    if (!builtIn_ || !builtIn_(display))
        throw std::runtime_error("Only the built-in display has a backlight that can be set.");
    std::optional<BacklightDevice> found = sysfs_.builtInDevice();
    if (!found)
        throw std::runtime_error("No backlight device belongs to the built-in display.");
    return *found;
}

double PanelBacklight::level(DisplayID display) const
{
    const std::optional<double> level = sysfs_.level(device(display));
    if (!level)
        throw std::runtime_error("The backlight's level cannot be read.");
    return *level;
}

void PanelBacklight::setLevel(DisplayID display, double level)
{
    if (!std::isfinite(level) || level < 0 || level > 1)
        throw std::runtime_error("Choose a value between 0% and 100%.");
    const BacklightDevice target = device(display);
    const std::optional<std::uint32_t> max = sysfs_.maxBrightness(target);
    if (!max)
        throw std::runtime_error("The backlight's level cannot be read.");
    // lround rounds half away from zero: level 0.5 with a maximum of 255 gives 127.5, written as
    // 128; level 1 gives the maximum itself.
    const auto value = std::uint32_t(std::lround(level * double(*max)));

    // Only the owner of the device (root, as a rule) may write the attribute itself; everybody
    // else asks the login manager, which checks that the caller's session may.
    const std::filesystem::path attribute = target.path / "brightness";
    // AT_EACCESS tests with the effective user and group, the ids the open in writeAttribute is
    // checked against.
    if (::faccessat(AT_FDCWD, attribute.c_str(), W_OK, AT_EACCESS) == 0) {
        if (const int error = writeAttribute(attribute, std::to_string(value)))
            throw std::runtime_error("The backlight refused the new level (" + std::generic_category().message(error) + ").");
        return;
    }
    logind_.setBrightness(target.name, value);
}

std::int32_t PanelBacklight::brightness(DisplayID display, float* level)
{
    if (!level)
        return kIllegalArgument;
    // Exceptions from device(), level() and the sysfs reads all map to kFailure.
    try {
        *level = float(this->level(display));
        return kSuccess;
    } catch (...) {
        return kFailure;
    }
}

std::uint32_t PanelBacklight::levels(DisplayID display)
{
    try {
        // Zero means no settable backlight: a display that is not built in, no device, or an
        // unreadable maximum.
        return sysfs_.maxBrightness(device(display)).value_or(0);
    } catch (...) {
        return 0;
    }
}

std::int32_t PanelBacklight::setBrightness(DisplayID display, float level)
{
    try {
        setLevel(display, double(level));
        return kSuccess;
    } catch (...) {
        return kFailure;
    }
}

} // namespace vantile::platform::linuxhw

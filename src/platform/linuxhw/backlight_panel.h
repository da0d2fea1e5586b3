#pragma once

#include "platform/backlight_service.h"
#include "platform/linuxhw/backlight_logind.h"
#include "platform/linuxhw/backlight_sysfs.h"

#include <filesystem>
#include <functional>
#include <string>

namespace vantile::platform::linuxhw {

// The built-in panel's backlight on Linux: read from sysfs, written directly where the process
// may write the device's `brightness` file, else through the login manager.
class PanelBacklight final : public BacklightService {
public:
    // Whether a display of the platform is the built-in panel.
    using BuiltInTest = std::function<bool(DisplayID)>;

    // `busAddress` as for BacklightLogind.
    explicit PanelBacklight(BuiltInTest builtIn, std::filesystem::path sysfsRoot = "/sys", std::string busAddress = {});

    // Whether the built-in panel has a backlight device; the private names of the backlight
    // answer as present only then.
    bool present() const { return sysfs_.builtInDevice().has_value(); }

    // The panel's level, 0...1, and setting it; both throw std::runtime_error with the sentence
    // to show.
    double level(DisplayID display) const;
    void setLevel(DisplayID display, double level);

    // The platform's interface: 0 on success, a status otherwise.
    std::int32_t brightness(DisplayID display, float* level) override;
    std::int32_t setBrightness(DisplayID display, float level) override;
    std::uint32_t levels(DisplayID display) override;

private:
    BacklightDevice device(DisplayID display) const;

    BuiltInTest builtIn_;
    BacklightSysfs sysfs_;
    BacklightLogind logind_;
};

} // namespace vantile::platform::linuxhw

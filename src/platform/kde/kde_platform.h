#pragma once

#include "platform/display_services.h"
#include "platform/kde/output_connection.h"
#include "platform/linuxhw/desktop_platform.h"

#include <memory>
#include <string>

namespace vantile::platform::kde {

// The display services of a KDE Plasma compositor, read from its output devices: one display
// per enabled output, identified by the registry name of its device.
class KdeDisplayServices final : public DisplayServices {
public:
    explicit KdeDisplayServices(OutputConnection& connection) : connection_(connection) { }

    DisplayID mainDisplay() override;
    std::int32_t onlineDisplays(std::uint32_t capacity, DisplayID* ids, std::uint32_t* count) override;
    bool isOnline(DisplayID) override;
    bool isActive(DisplayID) override;
    bool isBuiltin(DisplayID) override;
    bool isMain(DisplayID) override;
    std::uint32_t vendorNumber(DisplayID) override;
    std::uint32_t modelNumber(DisplayID) override;
    std::uint32_t serialNumber(DisplayID) override;
    DisplayID mirrorSource(DisplayID) override;
    bool isInMirrorSet(DisplayID) override;
    Rect bounds(DisplayID) override;
    double rotation(DisplayID) override;
    Size screenSize(DisplayID) override;
    std::optional<std::string> uuid(DisplayID) override;
    DisplayID displayForUuid(const std::string& uuid) override;
    ModeRef currentMode(DisplayID) override;
    std::optional<std::vector<ModeRef>> allModes(DisplayID, bool duplicateLowResolution) override;

private:
    OutputConnection& connection_;
};

// The KDE Plasma platform on Wayland: the output-device, output-management and output-order
// protocols for the displays; what they do not offer answers as absent.
class KdePlatform final : public linuxhw::DesktopPlatform {
public:
    // None, with a sentence in `why`, when no compositor at `socket` (the environment's
    // WAYLAND_DISPLAY when empty) offers KDE's output management. `sysfs` is where the DRM
    // connectors (their DDC/CI buses) and the backlight devices are read.
    static std::unique_ptr<KdePlatform> open(const std::string& socket, std::string* why,
                                             const std::string& sysfs = "/sys");
    ~KdePlatform() override;

    DisplayServices& displays() override { return displays_; }
    ScreenDirectory& screens() override;
    DisplayConfigurator& configurator() override;
    PanelRotation& panelRotation() override;
    DisplayInformation& displayInformation() override;
    DisplayEnabling& displayEnabling() override;
    DesktopScreens& desktopScreens() override;
    TransferTables& transferTables() override;
    ScreenCapture& screenCapture() override;
    std::string desktopName() const override { return "KDE Plasma"; }

    OutputConnection& connection() { return *connection_; }

private:
    KdePlatform(std::unique_ptr<OutputConnection> connection, const std::string& socket, const std::string& sysfs);
    struct Services;
    std::unique_ptr<OutputConnection> connection_;
    KdeDisplayServices displays_;
    std::unique_ptr<Services> services_;
};

} // namespace vantile::platform::kde

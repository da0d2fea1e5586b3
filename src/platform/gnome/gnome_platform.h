#pragma once

#include "platform/display_services.h"
#include "platform/gnome/display_config_bus.h"
#include "platform/linuxhw/desktop_platform.h"

#include <memory>
#include <string>

namespace vantile::platform::gnome {

class GnomeConfigurator;

// The display services of GNOME's display configuration: one display per monitor. The identity
// numbers come from the EDID of the monitor's DRM connector under `drm` where it has one, since
// GNOME gives a product and serial as text that often is no number; those numbers are what finds
// the monitor's DDC/CI bus.
class GnomeDisplayServices final : public DisplayServices {
public:
    GnomeDisplayServices(DisplayConfigBus& bus, std::string drm) : bus_(bus), drm_(std::move(drm)) { }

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
    DisplayConfigBus& bus_;
    const std::string drm_;
};

// GNOME on Wayland: the compositor's display configuration for the displays; what it does not
// offer (gamma, HDR, capture, virtual displays, the HiDPI mode table) answers as absent.
class GnomePlatform final : public linuxhw::DesktopPlatform {
public:
    // None, with a sentence in `error`, when nothing on the bus at `address` (the session bus
    // when empty) offers the display configuration. `sysfs` is where the DRM connectors (their
    // EDIDs and DDC/CI buses) and the backlight devices are read.
    static std::unique_ptr<GnomePlatform> open(const std::string& address, std::string* error,
                                               const std::string& sysfs = "/sys");
    ~GnomePlatform() override;

    DisplayServices& displays() override { return displays_; }
    ScreenDirectory& screens() override;
    DisplayConfigurator& configurator() override;
    PanelRotation& panelRotation() override;
    DisplayInformation& displayInformation() override;
    DisplayEnabling& displayEnabling() override;
    DesktopScreens& desktopScreens() override;
    TransferTables& transferTables() override;
    ScreenCapture& screenCapture() override;

    void holdSnapshot() override { bus_->hold(); }
    DisplayConfigBus& bus() { return *bus_; }
    GnomeConfigurator& gnomeConfigurator();

private:
    GnomePlatform(std::unique_ptr<DisplayConfigBus> bus, const std::string& sysfs);
    struct Services;
    std::unique_ptr<DisplayConfigBus> bus_;
    GnomeDisplayServices displays_;
    std::unique_ptr<Services> services_;
};

} // namespace vantile::platform::gnome

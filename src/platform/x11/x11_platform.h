#pragma once

#include "platform/display_enabling.h"
#include "platform/display_services.h"
#include "platform/linuxhw/desktop_platform.h"
#include "platform/x11/randr_connection.h"

#include <memory>
#include <string>

namespace vantile::platform::x11 {

// The display services of an X server, read through RandR.
class X11DisplayServices final : public DisplayServices {
public:
    explicit X11DisplayServices(RandrConnection& connection) : connection_(connection) { }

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
    RandrConnection& connection_;
};

class X11Platform;
class X11TransferTables;

// The X11 platform: RandR for the displays; what X11 does not have answers as absent.
class X11Platform final : public linuxhw::DesktopPlatform {
public:
    // None, with a sentence in `error`, when no X server with RandR 1.2 answers at `display`
    // (the environment's DISPLAY when empty).
    static std::unique_ptr<X11Platform> open(const std::string& display, std::string* error);
    ~X11Platform() override;

    DisplayServices& displays() override { return displays_; }
    ScreenDirectory& screens() override;
    DisplayConfigurator& configurator() override;
    PanelRotation& panelRotation() override;
    DisplayInformation& displayInformation() override;
    DisplayEnabling& displayEnabling() override;
    DesktopScreens& desktopScreens() override;
    TransferTables& transferTables() override;
    ScreenCapture& screenCapture() override;

    void holdSnapshot() override { connection_->hold(); }
    RandrConnection& connection() { return *connection_; }
    // The transfer tables with the hooks that tell which gamma ramps are to be put back.
    X11TransferTables& gammaRamps();

private:
    X11Platform(std::unique_ptr<RandrConnection> connection, const std::string& display);
    struct Services;
    std::unique_ptr<RandrConnection> connection_;
    X11DisplayServices displays_;
    std::unique_ptr<Services> services_;
};

} // namespace vantile::platform::x11

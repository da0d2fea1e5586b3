#include "platform/no_display_platform.h"

#include "platform/absent_services.h"
#include "platform/display_enabling.h"

namespace vantile::platform {
namespace {

class NoDisplays final : public DisplayServices {
public:
    DisplayID mainDisplay() override { return 0; }
    std::int32_t onlineDisplays(std::uint32_t, DisplayID*, std::uint32_t* count) override
    {
        if (count)
            *count = 0;
        return kSuccess;
    }
    bool isOnline(DisplayID) override { return false; }
    bool isActive(DisplayID) override { return false; }
    bool isBuiltin(DisplayID) override { return false; }
    bool isMain(DisplayID) override { return false; }
    std::uint32_t vendorNumber(DisplayID) override { return 0; }
    std::uint32_t modelNumber(DisplayID) override { return 0; }
    std::uint32_t serialNumber(DisplayID) override { return 0; }
    DisplayID mirrorSource(DisplayID) override { return 0; }
    bool isInMirrorSet(DisplayID) override { return false; }
    Rect bounds(DisplayID) override { return {}; }
    double rotation(DisplayID) override { return 0; }
    Size screenSize(DisplayID) override { return {}; }
    std::optional<std::string> uuid(DisplayID) override { return std::nullopt; }
    DisplayID displayForUuid(const std::string&) override { return 0; }
    ModeRef currentMode(DisplayID) override { return nullptr; }
    std::optional<std::vector<ModeRef>> allModes(DisplayID, bool) override { return std::nullopt; }
};

class NoConfiguration final : public DisplayConfigurator, public DisplayEnabling {
public:
    std::int32_t begin(ConfigRef*) override { return kNotImplemented; }
    std::int32_t configureMode(ConfigRef, DisplayID, const ModeRef&) override { return kNotImplemented; }
    std::int32_t configureMirror(ConfigRef, DisplayID, DisplayID) override { return kNotImplemented; }
    std::int32_t configureOrigin(ConfigRef, DisplayID, std::int32_t, std::int32_t) override { return kNotImplemented; }
    std::int32_t cancel(ConfigRef) override { return kIllegalArgument; }
    std::int32_t complete(ConfigRef, std::int32_t) override { return kIllegalArgument; }
    std::int32_t addReconfigurationCallback(ReconfigurationCallback callback, std::uint64_t* token) override
    {
        if (!callback || !token)
            return kIllegalArgument;
        *token = ++next_;
        return kSuccess;
    }
    std::int32_t removeReconfigurationCallback(std::uint64_t) override { return kSuccess; }
    std::int32_t configureEnabled(ConfigRef, DisplayID, std::int32_t) override { return kNotImplemented; }

private:
    std::uint64_t next_ = 0;
};

class NoNames final : public PrivateNames {
public:
    bool openLibrary(const std::string&) override { return false; }
    bool lookup(const std::string&) override { return false; }
};

class NoScreens final : public ScreenDirectory {
public:
    std::vector<ScreenInfo> screens() override { return {}; }
    Value colorDeviceDescription(const std::string&) override { return std::monostate{}; }
};

class NoDesktopScreens final : public DesktopScreens {
public:
    std::vector<DesktopScreen> screens() override { return {}; }
    std::optional<std::size_t> mainScreen() override { return std::nullopt; }
    double statusBarThickness() override { return 0; }
};

class NoRotation final : public PanelRotation {
public:
    bool instancesRespond(const std::string&) override { return false; }
    std::unique_ptr<RotationPanel> makePanel(DisplayID) override { return nullptr; }
};

class NoInformation final : public DisplayInformation {
public:
    std::optional<InfoDictionary> createInfoDictionary(DisplayID) override { return std::nullopt; }
};

class NoDisplayPlatform final : public Platform {
public:
    DisplayServices& displays() override { return displays_; }
    WindowServerModes& windowServer() override { return modes_; }
    PrivateNames& privateNames() override { return names_; }
    ScreenDirectory& screens() override { return screens_; }
    DisplayConfigurator& configurator() override { return configuration_; }
    FramebufferI2C& framebufferI2C() override { return framebuffers_; }
    BacklightService& backlight() override { return backlight_; }
    PanelRotation& panelRotation() override { return rotation_; }
    DisplayInformation& displayInformation() override { return information_; }
    DisplayEnabling& displayEnabling() override { return configuration_; }
    DesktopScreens& desktopScreens() override { return desktop_; }
    SystemEvents& systemEvents() override { return events_; }
    TransferTables& transferTables() override { return tables_; }
    HDRSwitch& hdrSwitch() override { return hdr_; }
    ScreenCapture& screenCapture() override { return capture_; }
    VirtualDisplayClasses& virtualDisplays() override { return virtual_; }

private:
    NoDisplays displays_;
    absent::NoModeTable modes_;
    NoNames names_;
    NoScreens screens_;
    NoConfiguration configuration_;
    absent::NoFramebuffers framebuffers_;
    absent::NoBacklight backlight_;
    NoRotation rotation_;
    NoInformation information_;
    NoDesktopScreens desktop_;
    absent::NoSystemEvents events_;
    absent::NoTransferTables tables_;
    absent::NoHDR hdr_;
    absent::NoCapture capture_{"Vantile cannot capture the displays of this desktop."};
    absent::NoVirtualDisplays virtual_;
};

} // namespace

std::unique_ptr<Platform> makeNoDisplayPlatform() { return std::make_unique<NoDisplayPlatform>(); }

} // namespace vantile::platform

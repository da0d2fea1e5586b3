#pragma once

#include "platform/backlight_service.h"
#include "platform/desktop_screens.h"
#include "platform/display_information.h"
#include "platform/framebuffer_i2c.h"
#include "platform/geometry.h"
#include "platform/hdr_switch.h"
#include "platform/panel_rotation.h"
#include "platform/screen_capture.h"
#include "platform/system_events.h"
#include "platform/transfer_tables.h"
#include "platform/value.h"
#include "platform/virtual_display_classes.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vantile::platform {

using DisplayID = std::uint32_t;

// Status codes as the display services answer them.
constexpr std::int32_t kSuccess = 0;
constexpr std::int32_t kFailure = 1000;
constexpr std::int32_t kIllegalArgument = 1001;
constexpr std::int32_t kInvalidOperation = 1004;
constexpr std::int32_t kNotImplemented = 1006;

// One display mode as the display services describe it. Immutable once handed out, so a
// mode kept from an earlier snapshot can still be passed back.
struct DisplayMode {
    DisplayID display = 0;
    std::int32_t ioModeID = 0;
    std::uint32_t ioFlags = 0;
    int width = 0;
    int height = 0;
    int pixelWidth = 0;
    int pixelHeight = 0;
    double refreshRate = 0; // may be 0, negative or NaN
    bool usableForDesktop = false;
};
using ModeRef = std::shared_ptr<const DisplayMode>;

// IO flag bits the product looks at.
namespace modeflags {
constexpr std::uint32_t kValid = 0x1;
constexpr std::uint32_t kSafe = 0x2;
constexpr std::uint32_t kDefault = 0x4;
constexpr std::uint32_t kInterlaced = 0x40;
constexpr std::uint32_t kNeverShow = 0x80;
constexpr std::uint32_t kTableOnly = 0x200000;
} // namespace modeflags

// The public display services: online displays, their properties and modes.
class DisplayServices {
public:
    virtual ~DisplayServices() = default;

    virtual DisplayID mainDisplay() = 0;
    // With capacity 0 (or no buffer) only the count is answered; a full buffer answers
    // its capacity, and the caller asks again with more room.
    virtual std::int32_t onlineDisplays(std::uint32_t capacity, DisplayID* ids, std::uint32_t* count) = 0;
    virtual bool isOnline(DisplayID) = 0;
    virtual bool isActive(DisplayID) = 0;
    virtual bool isBuiltin(DisplayID) = 0;
    virtual bool isMain(DisplayID) = 0;
    virtual std::uint32_t vendorNumber(DisplayID) = 0;
    virtual std::uint32_t modelNumber(DisplayID) = 0;
    virtual std::uint32_t serialNumber(DisplayID) = 0;
    virtual DisplayID mirrorSource(DisplayID) = 0; // 0 = mirrors nothing
    virtual bool isInMirrorSet(DisplayID) = 0;
    virtual Rect bounds(DisplayID) = 0;
    virtual double rotation(DisplayID) = 0;
    // The visible area's physical size in millimetres; {0, 0} when the display reports none.
    virtual Size screenSize(DisplayID) = 0;
    // The UUID in its canonical upper-case text form; absent for some displays.
    virtual std::optional<std::string> uuid(DisplayID) = 0;
    virtual DisplayID displayForUuid(const std::string& uuid) = 0;
    virtual ModeRef currentMode(DisplayID) = 0;
    virtual std::optional<std::vector<ModeRef>> allModes(DisplayID, bool duplicateLowResolution) = 0;
};

// An open display configuration transaction; a handle of 0 is none.
struct ConfigRef {
    std::uint64_t handle = 0;
    explicit operator bool() const { return handle != 0; }
    bool operator==(const ConfigRef&) const = default;
};

// How far a completed configuration reaches: this application only (undone when it ends) or
// the login session.
namespace configscope {
constexpr std::int32_t kApplicationOnly = 0;
constexpr std::int32_t kLoginSession = 1;
} // namespace configscope

// What a reconfiguration notice says changed.
namespace reconfigflags {
constexpr std::uint32_t kMoved = 0x2;
constexpr std::uint32_t kSetMain = 0x4;
constexpr std::uint32_t kSetMode = 0x8;
constexpr std::uint32_t kAdd = 0x10;
constexpr std::uint32_t kRemove = 0x20;
constexpr std::uint32_t kDesktopShapeChanged = 0x1000;
constexpr std::uint32_t kMirror = 0x400;
constexpr std::uint32_t kUnmirror = 0x800;
constexpr std::uint32_t kEnabled = 0x100;
constexpr std::uint32_t kDisabled = 0x200;
} // namespace reconfigflags

// Display configuration transactions: settings gathered in an open configuration take effect
// together when it is completed, and not at all when it is cancelled.
class DisplayConfigurator {
public:
    using ReconfigurationCallback = std::function<void(DisplayID, std::uint32_t flags)>;

    virtual ~DisplayConfigurator() = default;

    // May answer success without a configuration.
    virtual std::int32_t begin(ConfigRef* config) = 0;
    // Any mode the display services handed out for the display, also from an earlier snapshot.
    virtual std::int32_t configureMode(ConfigRef config, DisplayID display, const ModeRef& mode) = 0;
    // Source 0 ends mirroring; a source that mirrors, or a display that is itself mirrored,
    // would make a chain and is refused.
    virtual std::int32_t configureMirror(ConfigRef config, DisplayID display, DisplayID source) = 0;
    virtual std::int32_t configureOrigin(ConfigRef config, DisplayID display, std::int32_t x, std::int32_t y) = 0;
    virtual std::int32_t cancel(ConfigRef config) = 0;
    // scope is one of configscope. The configuration is used up either way.
    virtual std::int32_t complete(ConfigRef config, std::int32_t scope) = 0;

    // Callbacks run on the main thread once a change has shown.
    virtual std::int32_t addReconfigurationCallback(ReconfigurationCallback callback, std::uint64_t* token) = 0;
    virtual std::int32_t removeReconfigurationCallback(std::uint64_t token) = 0;
};

// The window server's own mode table, reached through private entry points.
class WindowServerModes {
public:
    static constexpr int kDescriptionLength = 212;

    virtual ~WindowServerModes() = default;
    virtual void numberOfModes(DisplayID, std::int32_t* count) = 0;
    virtual void modeDescription(DisplayID, std::int32_t index, std::uint8_t* buffer, std::int32_t length) = 0;
    virtual std::int32_t currentModeNumber(DisplayID, std::int32_t* number) = 0;
    // Selects a table mode by number inside an open display configuration.
    virtual std::int32_t configureMode(ConfigRef config, DisplayID, std::int32_t number) = 0;
};

// Which private libraries, functions and classes the platform provides by name.
class PrivateNames {
public:
    virtual ~PrivateNames() = default;
    virtual bool openLibrary(const std::string& path) = 0;
    virtual bool lookup(const std::string& name) = 0;
};

struct ScreenInfo {
    Value number; // the display number, when the screen carries one (it may not, or carry another type)
    std::string localizedName;
};

// The window system's screens and the colour-management device descriptions.
class ScreenDirectory {
public:
    virtual ~ScreenDirectory() = default;
    virtual std::vector<ScreenInfo> screens() = 0;
    virtual Value colorDeviceDescription(const std::string& uuid) = 0;
};

class DisplayEnabling; // platform/display_enabling.h

// Everything the product asks of the platform.
class Platform {
public:
    virtual ~Platform() = default;
    virtual DisplayServices& displays() = 0;
    virtual WindowServerModes& windowServer() = 0;
    virtual PrivateNames& privateNames() = 0;
    virtual ScreenDirectory& screens() = 0;
    virtual DisplayConfigurator& configurator() = 0;
    virtual FramebufferI2C& framebufferI2C() = 0;
    virtual BacklightService& backlight() = 0;
    virtual PanelRotation& panelRotation() = 0;
    virtual DisplayInformation& displayInformation() = 0;
    virtual DisplayEnabling& displayEnabling() = 0;
    virtual DesktopScreens& desktopScreens() = 0;
    virtual SystemEvents& systemEvents() = 0;
    virtual TransferTables& transferTables() = 0;
    virtual HDRSwitch& hdrSwitch() = 0;
    virtual ScreenCapture& screenCapture() = 0;
    virtual VirtualDisplayClasses& virtualDisplays() = 0;
    // From now on every read answers from one look at the desktop instead of asking it again:
    // for a process that takes one look and ends (the listing).
    virtual void holdSnapshot() { }
};

// The platform of this process unless a test installed another, chosen once from the
// environment: VANTILE_PLATFORM ("x11", "gnome", "kde" or "sim") when set; else the simulated
// world when VANTILE_WORLD is set; else the X server of an X11 session (XDG_SESSION_TYPE=x11)
// when DISPLAY reaches one with RandR 1.2; else, in a Wayland session, GNOME's display
// configuration or else KDE Plasma's output management, and where neither answers no display
// services (with the notice that says so); otherwise the simulated world.
Platform& current();
// The sentence that says why the environment's choice cannot be served (a VANTILE_PLATFORM
// whose platform cannot be opened, or an unknown one); none when it can. The program
// checks this before anything else and stops with it.
std::optional<std::string> platformFailure();
// Changes whenever another platform is installed, so that what was looked up once for a
// platform (private entry points) is looked up again for the next one.
std::uint64_t generation();

class ScopedPlatform {
public:
    explicit ScopedPlatform(Platform& platform);
    ~ScopedPlatform();
    ScopedPlatform(const ScopedPlatform&) = delete;
    ScopedPlatform& operator=(const ScopedPlatform&) = delete;

private:
    Platform* previous_;
};

} // namespace vantile::platform

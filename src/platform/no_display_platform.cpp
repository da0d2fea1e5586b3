/*
 * Assembles a Platform for a session with no configurable displays. It keeps one service object
 * per interface as a member and hands each out by reference from its accessor. Every object
 * answers as absent. The members live exactly as long as the platform, so references taken from
 * the accessors must not outlast it. makeNoDisplayPlatform is the only way to reach it, and it
 * returns the platform as the abstract interface.
 */
#include "platform/no_display_platform.h"

#include "platform/absent_services.h"
#include "platform/display_enabling.h"
#include "platform/no_configuration.h"
#include "platform/no_desktop_screens.h"
#include "platform/no_displays.h"
#include "platform/no_information.h"
#include "platform/no_names.h"
#include "platform/no_rotation.h"
#include "platform/no_screens.h"

namespace vantile::platform {
namespace {

// Sits in an unnamed namespace, so other files reach it only through makeNoDisplayPlatform.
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
    // The same NoConfiguration object serves both configurator() and displayEnabling(), so it
    // implements both interfaces and any state it keeps is seen through either.
    DisplayEnabling& displayEnabling() override { return configuration_; }
    DesktopScreens& desktopScreens() override { return desktop_; }
    SystemEvents& systemEvents() override { return events_; }
    TransferTables& transferTables() override { return tables_; }
    HDRSwitch& hdrSwitch() override { return hdr_; }
    ScreenCapture& screenCapture() override { return capture_; }
    VirtualDisplayClasses& virtualDisplays() override { return virtual_; }

private:
    nodisplay::NoDisplays displays_;
    absent::NoModeTable modes_;
    nodisplay::NoNames names_;
    nodisplay::NoScreens screens_;
    nodisplay::NoConfiguration configuration_;
    absent::NoFramebuffers framebuffers_;
    absent::NoBacklight backlight_;
    nodisplay::NoRotation rotation_;
    nodisplay::NoInformation information_;
    nodisplay::NoDesktopScreens desktop_;
    absent::NoSystemEvents events_;
    absent::NoTransferTables tables_;
    absent::NoHDR hdr_;
    // The only member constructed with an argument: a sentence saying capture is not possible on
    // this desktop.
    absent::NoCapture capture_{"Vantile cannot capture the displays of this desktop."};
    absent::NoVirtualDisplays virtual_;
};

} // namespace

// Each call makes a new, independent platform that the caller owns.
std::unique_ptr<Platform> makeNoDisplayPlatform() { return std::make_unique<NoDisplayPlatform>(); }

} // namespace vantile::platform

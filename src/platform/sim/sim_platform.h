/*
 * Declares the simulated platform. SimPlatform owns one of each simulated service and hands them
 * out through the Platform accessors. The display, mode table, private name and screen directory
 * services declared here read from a World they hold by reference. The free helpers compute shared
 * answers on a View. SimWindowServerModes needs attach before configureMode can reach a
 * configurator, and SimPlatform does this in its constructor.
 */
#pragma once

#include "platform/display_services.h"
#include "platform/sim/backlight_sim.h"
#include "platform/sim/configuration_sim.h"
#include "platform/sim/desktop_screens_sim.h"
#include "platform/sim/display_enabling_sim.h"
#include "platform/sim/display_info_sim.h"
#include "platform/sim/i2c_sim.h"
#include "platform/sim/rotation_sim.h"
#include "platform/sim/screen_capture_sim.h"
#include "platform/sim/system_events_sim.h"
#include "platform/sim/transfer_tables_sim.h"
#include "platform/sim/virtual_display_sim.h"
#include "platform/sim/world.h"

#include <memory>

namespace vantile::platform::sim {

// The simulated services of one world.
class SimDisplayServices final : public DisplayServices {
public:
    // Keeps only a reference, so the world must outlive the service.
    explicit SimDisplayServices(World& world) : world_(world) { }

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
    // A false duplicateLowResolution leaves out low-resolution duplicates; nullopt means no list
    // at all.
    std::optional<std::vector<ModeRef>> allModes(DisplayID, bool duplicateLowResolution) override;

private:
    World& world_;
};

class SimWindowServerModes final : public WindowServerModes {
public:
    explicit SimWindowServerModes(World& world) : world_(world) { }

    // Writes *count only for an online display that has a table; otherwise *count keeps its
    // previous value.
    void numberOfModes(DisplayID, std::int32_t* count) override;
    // Writes at most length bytes of the entry at index into buffer.
    void modeDescription(DisplayID, std::int32_t index, std::uint8_t* buffer, std::int32_t length) override;
    std::int32_t currentModeNumber(DisplayID, std::int32_t* number) override;
    // Forwards to the attached configurator, or answers kNotImplemented before attach.
    std::int32_t configureMode(ConfigRef config, DisplayID, std::int32_t number) override;

    // Configurations are opened by the configurator; the table only adds its modes to them.
    void attach(SimConfigurator& configurator) { configurator_ = &configurator; }

private:
    World& world_;
    // Not owned, and null until attach.
    SimConfigurator* configurator_ = nullptr;
};

class SimPrivateNames final : public PrivateNames {
public:
    explicit SimPrivateNames(World& world) : world_(world) { }

    // True only for a name that providedNames() contains and the world's base model does not mark
    // as missing.
    bool openLibrary(const std::string& path) override;
    bool lookup(const std::string& name) override;

private:
    World& world_;
};

class SimScreenDirectory final : public ScreenDirectory {
public:
    explicit SimScreenDirectory(World& world) : world_(world) { }

    std::vector<ScreenInfo> screens() override;
    Value colorDeviceDescription(const std::string& uuid) override;

private:
    World& world_;
};

// Helpers shared by the simulated services, computed on a view.
const View::Shown* onlineDisplay(const View& view, DisplayID id);
// Empty for a display that is offline or disabled.
Rect shownBounds(const View& view, const View::Shown& shown);
// Returns the active non-mirroring display at (0,0), else the first online display, else 0.
DisplayID shownMainDisplay(const View& view);
// The source a display mirrors while that source is online, else 0.
DisplayID liveMirrorSource(const View& view, const View::Shown& shown);
// The table mode number in force, or nullopt when the display has no table or no entry matches.
std::optional<std::int32_t> currentTableNumber(const View::Shown& shown);
// Writes at most length bytes and zero-fills the rest of the record.
void encodeDescription(const TableEntry& entry, std::uint8_t* buffer, std::int32_t length);

// Owns the world and every simulated service, and hands the services out by reference.
class SimPlatform final : public Platform {
public:
    explicit SimPlatform(std::shared_ptr<World> world);

    World& world() { return *world_; }

    DisplayServices& displays() override { return displays_; }
    WindowServerModes& windowServer() override { return windowServer_; }
    PrivateNames& privateNames() override { return privateNames_; }
    ScreenDirectory& screens() override { return screens_; }
    SimConfigurator& configurator() override { return configurator_; }
    SimFramebufferI2C& framebufferI2C() override { return framebufferI2C_; }
    SimBacklightService& backlight() override { return backlight_; }
    SimPanelRotation& panelRotation() override { return panelRotation_; }
    SimDisplayInformation& displayInformation() override { return displayInformation_; }
    SimDisplayEnabling& displayEnabling() override { return displayEnabling_; }
    SimDesktopScreens& desktopScreens() override { return desktopScreens_; }
    SimSystemEvents& systemEvents() override { return systemEvents_; }
    SimTransferTables& transferTables() override { return transferTables_; }
    SimHDRSwitch& hdrSwitch() override { return hdrSwitch_; }
    SimScreenCapture& screenCapture() override { return screenCapture_; }
    SimVirtualDisplayClasses& virtualDisplays() override { return virtualDisplays_; }
    std::string desktopName() const override { return "the simulated world"; }

private:
    // Declared first, so it is built before and destroyed after every service that holds a
    // reference to the world.
    std::shared_ptr<World> world_;
    SimDisplayServices displays_;
    SimWindowServerModes windowServer_;
    SimPrivateNames privateNames_;
    SimScreenDirectory screens_;
    // Declared before displayEnabling_, which receives it in the constructor.
    SimConfigurator configurator_;
    SimFramebufferI2C framebufferI2C_;
    SimBacklightService backlight_;
    SimPanelRotation panelRotation_;
    SimDisplayInformation displayInformation_;
    SimDisplayEnabling displayEnabling_;
    SimDesktopScreens desktopScreens_;
    SimSystemEvents systemEvents_;
    SimTransferTables transferTables_;
    SimHDRSwitch hdrSwitch_;
    SimScreenCapture screenCapture_;
    // Built from the shared pointer instead of a reference.
    SimVirtualDisplayClasses virtualDisplays_;
};

} // namespace vantile::platform::sim

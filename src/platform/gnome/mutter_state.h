#pragma once

#include "platform/display_services.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vantile::platform::gnome {

// What GNOME's display configuration service (GetCurrentState) says at one moment.
struct MutterMode {
    std::string id;
    int width = 0; // pixels
    int height = 0;
    double rate = 0;
    double preferredScale = 1;
    std::vector<double> scales;
    bool current = false;
    bool preferred = false;
    bool interlaced = false;
};

struct MutterMonitor {
    DisplayID id = 0;
    std::string connector;
    std::string vendor;
    std::string product;
    std::string serial;
    std::vector<MutterMode> modes;
    bool builtIn = false;
    std::string displayName;

    const MutterMode* mode(const std::string& modeId) const;
    const MutterMode* currentMode() const;
};

// A logical monitor: one area of the desktop, shown by one monitor or, mirrored, by several.
struct MutterLogical {
    int x = 0;
    int y = 0;
    double scale = 1;
    std::uint32_t transform = 0;
    bool primary = false;
    std::vector<std::string> connectors;
};

// The identifier of the monitor on a connector: the same in every process of the session, and
// across restarts of the compositor.
DisplayID connectorIdentifier(const std::string& connector);
// Degrees of a transform (its flip left aside), and the transform of an angle with the flip of
// `transform` kept; none for an angle that is not a right one.
double transformDegrees(std::uint32_t transform);
std::optional<std::uint32_t> transformFor(int degrees, std::uint32_t transform);
// The mode identifier handed out for a mode of a monitor shown at a scale: its place in the
// monitor's list and the scale, or 0 for a scale that is not whole.
std::int32_t modeIdentifier(std::size_t index, double scale);
// The place and scale a mode identifier stands for; scale 0 for "the present scale".
std::pair<std::size_t, int> readModeIdentifier(std::int32_t identifier);

struct MutterState {
    std::uint32_t serial = 0;
    std::vector<MutterMonitor> monitors; // in the service's order
    std::vector<MutterLogical> logicals;
    // Positions and sizes are in logical pixels (pixels / scale); else in physical pixels.
    bool logicalLayout = false;

    // Gives every monitor its identifier; two connectors whose names meet in one identifier
    // are told apart in the order of their names.
    void identify();

    const MutterMonitor* monitor(DisplayID id) const;
    const MutterMonitor* monitor(const std::string& connector) const;
    const MutterLogical* logicalOf(const std::string& connector) const;
    // Part of a logical monitor and showing a mode.
    const MutterMonitor* online(DisplayID id) const;
    std::vector<DisplayID> onlineIds() const;
    // The first monitor of the primary logical monitor.
    DisplayID mainDisplay() const;
    // Of the monitors of one logical monitor, the main display, else the first, is the source
    // the others mirror.
    DisplayID mirrorSource(DisplayID id) const;
    bool inMirrorSet(DisplayID id) const;
    // The extent of a logical monitor in the layout's space, turned as it is shown.
    std::pair<int, int> extent(const MutterLogical& logical) const;
    // The size a mode takes in the layout at a scale and transform.
    std::pair<int, int> extent(const MutterMode& mode, double scale, std::uint32_t transform) const;
    // In the layout's space, which starts at the top left of the whole desktop.
    Rect bounds(DisplayID id) const;
    // In the display services' space: the main display's top left is 0, 0.
    Rect globalBounds(DisplayID id) const;
    std::pair<int, int> globalOrigin() const;
    std::optional<std::string> uuid(const MutterMonitor& monitor) const;
    std::uint32_t vendorNumber(const MutterMonitor& monitor) const;
    std::uint32_t modelNumber(const MutterMonitor& monitor) const;
    std::uint32_t serialNumber(const MutterMonitor& monitor) const;
    double rotation(DisplayID id) const;
    ModeRef currentMode(DisplayID id) const;
    // Every mode at every whole scale the service offers it at.
    std::vector<ModeRef> allModes(DisplayID id) const;
};

} // namespace vantile::platform::gnome

#pragma once

#include "platform/display_services.h"
#include "platform/edid_facts.h"

#include <optional>
#include <string>
#include <vector>

namespace vantile::platform::kde {

// One mode an output device announces, in pixels.
struct OutputMode {
    int width = 0;
    int height = 0;
    int refresh = 0; // millihertz
    bool preferred = false;
    bool operator==(const OutputMode&) const = default;
};

// What the compositor says about one output device, as of its last "done".
struct OutputDevice {
    DisplayID id = 0; // the name of its global in the registry: the same for every client
    std::string name; // the connector
    std::string make;
    std::string model;
    std::string serialNumber;
    Bytes edid;
    bool enabled = false;
    int x = 0; // in the compositor's space, in logical pixels
    int y = 0;
    int physicalWidth = 0; // millimetres
    int physicalHeight = 0;
    int transform = 0; // as wl_output's: 1 to 3 turn by 90, 180, 270 degrees, 4 and up also flip
    double scale = 1;
    std::vector<OutputMode> modes;
    int currentMode = -1; // index into modes
};

// The output devices and their order at one moment.
struct OutputSnapshot {
    std::vector<OutputDevice> devices; // in the order the compositor announced them
    std::vector<std::string> order;    // connector names, the main display's first

    const OutputDevice* device(DisplayID id) const;
    // An enabled device that shows a mode: an online display.
    const OutputDevice* online(DisplayID id) const;
    std::vector<DisplayID> onlineIds() const;
    // The first online device of the order; else the first online device.
    DisplayID mainDisplay() const;
    // The device's area in the compositor's space: its mode turned by its transform and
    // divided by its scale.
    Rect area(const OutputDevice& d) const;
    // The area in the display services' space, where the main display's top left is 0, 0.
    Rect globalBounds(DisplayID id) const;
    double rotation(const OutputDevice& d) const;
    std::string screenName(const OutputDevice& d) const;
    std::optional<std::string> uuid(const OutputDevice& d) const;
    bool builtIn(const OutputDevice& d) const;

    // The modes handed out for a device: every mode at scale 1 and, where the points left are
    // not too few, at scale 2; the current mode also at a scale of another value.
    ModeRef currentMode(DisplayID id) const;
    std::vector<ModeRef> allModes(DisplayID id) const;
};

// What a mode handed out stands for: a device mode at a scale.
struct ModeChoice {
    int mode = -1; // index into the device's modes
    double scale = 1;
    bool operator==(const ModeChoice&) const = default;
};
// The device mode and scale of a mode handed out for the device, also one from an earlier
// snapshot; none when the device no longer has it.
std::optional<ModeChoice> resolveMode(const OutputDevice& device, const DisplayMode& mode);

} // namespace vantile::platform::kde

#pragma once

#include "platform/display_services.h"
#include "platform/sim/hardware_model.h"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vantile::platform::sim {

struct SimMode {
    std::int32_t id = 0;
    int width = 0;
    int height = 0;
    int pixelWidth = 0;
    int pixelHeight = 0;
    double hz = 0;
    std::uint32_t ioFlags = modeflags::kValid | modeflags::kSafe;
    bool usable = true;
    bool lowResolutionDuplicate = false; // listed only when duplicates are asked for
};

// One entry of the window server's own mode table. The scale is kept as a float so a
// world can hold the odd values a real table may report.
struct TableEntry {
    std::int32_t number = 0;
    std::uint32_t flags = modeflags::kValid | modeflags::kSafe;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    float scale = 1;
    double hz = 0;
};

struct ModeTable {
    std::vector<TableEntry> entries;
    // The number the window server reports as current; when absent it is the entry that
    // matches the display's current mode.
    std::optional<std::int32_t> current;
};

// A mode a display passes through before a completed mode change of it shows.
struct IntermediateMode {
    std::optional<std::int32_t> mode;       // a mode id of the display
    std::optional<std::int32_t> nativeMode; // or a table number
    std::int64_t afterMs = 0;               // after the completion
};

// Three transfer tables of one length: red, green, blue.
struct TransferCurves {
    std::vector<float> red;
    std::vector<float> green;
    std::vector<float> blue;
    bool operator==(const TransferCurves&) const = default;
};

// One entry of a calibration set by hand (out of range or NaN on demand).
struct TransferEntry {
    int channel = 0; // 0 red, 1 green, 2 blue
    std::uint32_t index = 0;
    double value = 0;
};

// A display's colour transfer tables as the hardware keeps them: the calibration in place
// (a curve per channel of `size` entries, or exact tables), what the capacity and read calls
// answer, and how installs are taken.
struct SimTransfer {
    std::uint32_t size = 256;
    std::array<double, 3> gamma{1, 1, 1};  // entry i is (i / (size - 1)) ^ gamma
    std::optional<TransferCurves> data;   // exact calibration, instead of size and gamma
    std::vector<TransferEntry> entries;    // replace single entries of the calibration
    std::optional<std::uint32_t> capacity; // answered capacity; default: the calibration's length
    std::optional<std::uint32_t> readCount; // answered count of every read
    double quantum = 0;                     // installed entries are rounded to multiples of it
    bool ignoresInstalls = false;           // installs answer success and change nothing

    // The calibration the hardware holds when nothing is installed.
    TransferCurves calibration() const;
    std::uint32_t length() const { return data ? std::uint32_t(data->red.size()) : size; }
    bool isDefault() const;
};

// A display's native HDR switch.
struct SimHDR {
    bool supported = true;
    bool enabled = false;
    std::optional<std::int32_t> answer; // the state query answers this instead (a non-answer)
    std::int64_t switchDelayMs = 0;     // from an accepted switch until it shows
    bool switchNeverShows = false;
};

struct SimDisplay {
    DisplayID id = 0;
    std::optional<std::string> uuid; // canonical upper-case form
    std::uint32_t vendor = 0;
    std::uint32_t model = 0;
    std::uint32_t serial = 0;
    bool builtIn = false;
    bool online = true;
    bool active = true;
    bool enabled = true;
    Point origin;
    double rotation = 0;
    Size physicalSize; // millimetres; {0, 0}: the display reports none
    DisplayID mirrorSource = 0;
    std::optional<std::string> screenName; // the window system's localized name
    Value profileName;                      // colour-management device description
    std::vector<SimMode> modes;
    std::optional<std::int32_t> currentMode;  // a mode id of `modes`
    std::optional<std::int32_t> nativeMode;   // a table number, when a table-only mode is active
    std::optional<ModeTable> table;
    std::optional<SimBacklight> backlight; // reached through the private backlight service
    std::optional<IntermediateMode> intermediate;
    bool canRotate = true; // the display-panel class can turn it
    bool shareable = true; // the screen capture lists it and can record it
    // Its information dictionary; when absent, one holding the EDID of its framebuffer.
    std::optional<std::map<std::string, Value>> info;
    SimTransfer transfer;
    std::optional<SimHDR> hdr; // none: no native HDR
};

// Who made a configuration write: a process, recognised by id and start time so that a
// reused process id is not mistaken for the owner.
struct Owner {
    std::int64_t pid = 0;
    std::uint64_t start = 0;
    bool operator==(const Owner&) const = default;
};

enum class Scope { Application, Session };

// Whether this process may record the screen: yes, yes once it asks, or no.
enum class CaptureAccess { Granted, OnRequest, Denied };

// One configuration write. Exactly one of the settings is present.
struct Write {
    std::uint64_t seq = 0;
    DisplayID display = 0;
    Scope scope = Scope::Application;
    Owner owner;
    std::int64_t showsAt = 0; // world clock, milliseconds
    bool never = false;       // a change that never shows
    std::optional<std::int32_t> mode;
    std::optional<std::int32_t> nativeMode;
    std::optional<Point> origin;
    std::optional<DisplayID> mirror;
    std::optional<bool> enabled;
    std::optional<double> rotation;
    std::optional<TransferCurves> transfer; // installed transfer tables
    std::optional<bool> hdr;                // the native HDR switch
};

// A virtual display made through the private virtual-display classes. It belongs to the process
// that made it and is gone when that process drops it or ends, also when killed. Once its
// settings are applied it is listed like any other display, `listedAt` onwards.
struct SimVirtualDisplay {
    DisplayID id = 0;
    Owner owner;
    std::string name;
    std::uint32_t vendor = 0;
    std::uint32_t product = 0;
    std::uint32_t serial = 0;
    std::uint32_t maxPixelsWide = 0;
    std::uint32_t maxPixelsHigh = 0;
    double widthMm = 0;
    double heightMm = 0;
    bool applied = false; // its settings were accepted: it has its mode
    bool hiDPI = false;
    int width = 0; // the mode's logical size
    int height = 0;
    double hz = 0;
    std::int64_t listedAt = 0; // world clock, ms
    Point origin;
};

struct WorldModel {
    std::int64_t delayMs = 0;
    bool neverShow = false; // completed configurations are recorded but never show
    double menuBarThickness = 24; // the menu-bar strip at the top of every screen
    bool menuBarAutoHide = false;  // the menu bar hides itself: the visible frames reach the top
    std::set<std::string> missing; // private names this world leaves out
    CaptureAccess captureAccess = CaptureAccess::Granted;
    bool captureStill = false; // the displays' pictures never change after the first frame
    std::vector<SimDisplay> displays;
    std::vector<SimFramebuffer> framebuffers; // in the order the framebuffer services list them
    std::optional<std::vector<ScreenInfo>> screens; // explicit screen list; derived when absent
    std::vector<Write> writes;
    std::uint64_t nextSeq = 1;
    std::int64_t virtualDelayMs = 0;                 // from applied settings until a virtual display is listed
    std::optional<int> virtualLimit;                 // how many virtual displays can exist at once
    std::optional<std::int64_t> virtualPixelLimit;   // settings with more backing pixels are refused
    std::vector<SimVirtualDisplay> virtualDisplays;  // maintained by the program
    DisplayID nextVirtualId = 0; // identifiers are never reused; 0: above every display of the world

    SimDisplay* find(DisplayID id);
    const SimDisplay* find(DisplayID id) const;
};

} // namespace vantile::platform::sim

#pragma once

#include "display/model.h"
#include "display/model_picture.h"

#include <map>
#include <optional>
#include <vector>

namespace vantile {

// What a view shows of one display, gathered from the state's per-display values in one go.
// A field the state holds nothing for keeps its default.
struct DisplayRow {
    OvraDisplay display;
    std::optional<BrightnessSample> sample;
    // A monitor's contrast and volume as fractions; only the controls that could be read. None
    // until they were read.
    std::optional<std::map<MonitorAdjustment, double>> extras;
    // None when the display cannot be adjusted on its own.
    std::optional<OvraColorValues> image;
    // None without a switchable native HDR.
    std::optional<bool> hdr;
    // The angles the display can be turned to; empty when it cannot turn.
    std::vector<int> rotations;
    std::optional<MonitorInputs> inputs;
    bool readingInputs = false;
    // The favourite modes kept for this display, in their order.
    std::vector<FavoriteMode> favorites;
    // The menu shows the display's expanded block.
    bool expanded = false;
    bool isVirtual = false;
    // A stream from this display runs.
    bool streaming = false;
    // The menu's switch may be used: a virtual screen, or a display that may be switched off.
    bool disconnectable = false;
};

} // namespace vantile

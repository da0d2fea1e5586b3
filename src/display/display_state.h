#pragma once

#include "display/display_failure.h"
#include "display/model.h"
#include "display/native_modes.h"
#include "display/panel.h"

#include <map>
#include <optional>
#include <variant>
#include <vector>

namespace vantile {

// A snapshot of every online display.
struct DisplayState {
    std::vector<Panel> panels;
    DisplayID mainID = 0;

    // Throws DisplayFailure when the online displays cannot be read.
    static DisplayState capture();

    const Panel* find(DisplayID id, const QString& key) const;
    // The displays that take part in the arrangement: independent ones with a frame.
    std::map<DisplayID, Rect> desktopFrames() const;
};

namespace DisplaySystem {
std::vector<OvraDisplay> list();
std::optional<DisplayID> connectedID(const OvraDisplay& display);
} // namespace DisplaySystem

} // namespace vantile

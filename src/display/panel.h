#pragma once

#include "display/display_failure.h"
#include "display/model.h"
#include "display/native_modes.h"

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace vantile {

using platform::ModeRef;

// How a mode is applied: a public mode, or a number of the window server's own table.
struct ModeRoute {
    std::variant<ModeRef, std::int32_t> route;

    static ModeRoute quartz(ModeRef mode) { return {std::move(mode)}; }
    static ModeRoute native(std::int32_t number) { return {number}; }
    const ModeRef* quartzMode() const { return std::get_if<ModeRef>(&route); }
    const std::int32_t* nativeNumber() const { return std::get_if<std::int32_t>(&route); }
};

// Reading a public mode, and the rules every mode list follows.
OvraMode readMode(const platform::DisplayMode& mode);
bool isUsable(const platform::DisplayMode& mode);
void sortModes(std::vector<OvraMode>& modes); // descending by size and rate, stable

// One online display inside a snapshot.
struct Panel {
    DisplayID id = 0;
    QString key;
    std::optional<std::string> uuid;
    std::optional<DisplayID> sourceID;
    ModeRef mode;
    std::optional<NativeHiDPIModes::Entry> nativeAtCapture;
    Rect bounds;

    bool isIndependent() const { return !sourceID; }
    std::optional<OvraMode> current() const;
    std::vector<ModeRef> quartzModes() const;
    static std::vector<ModeRef> availableModes(const std::vector<ModeRef>& modes);
    // Throws DisplayFailure when the mode cannot be found on this panel any more.
    ModeRoute resolveMode(const OvraMode& mode) const;
};

} // namespace vantile

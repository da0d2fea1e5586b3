#pragma once

#include "display/arrangement.h"
#include "display/display_state.h"
#include "display/model.h"

#include <functional>
#include <map>
#include <optional>
#include <variant>

namespace vantile {

// How far a completed display change reaches.
enum class ConfigScope : std::int32_t {
    applicationOnly = platform::configscope::kApplicationOnly, // undone when the application ends
    loginSession = platform::configscope::kLoginSession,
};

// One change of the display configuration; the first display of every case is the edited one.
struct DisplayEdit {
    struct Mode {
        OvraDisplay display;
        OvraMode mode;
    };
    struct Mirror {
        OvraDisplay display;
        std::optional<OvraDisplay> source; // none stops mirroring
    };
    struct Main {
        OvraDisplay display;
    };
    struct Move {
        OvraDisplay display;
        OvraDisplay other;
        OvraEdge edge;
    };
    std::variant<Mode, Mirror, Main, Move> change;

    static DisplayEdit mode(OvraDisplay display, OvraMode mode) { return {Mode{std::move(display), std::move(mode)}}; }
    static DisplayEdit mirror(OvraDisplay display, std::optional<OvraDisplay> source)
    {
        return {Mirror{std::move(display), std::move(source)}};
    }
    static DisplayEdit main(OvraDisplay display) { return {Main{std::move(display)}}; }
    static DisplayEdit move(OvraDisplay display, OvraDisplay other, OvraEdge edge)
    {
        return {Move{std::move(display), std::move(other), edge}};
    }

    const OvraDisplay& display() const;
    template <class Case>
    const Case* as() const { return std::get_if<Case>(&change); }

    // Applies the edit to the snapshot as one configuration transaction. Throws DisplayFailure.
    void apply(const DisplayState& state, ConfigScope scope) const;
    // Whether the snapshot already shows the edit.
    bool isApplied(const DisplayState& state) const;
    // The origins an arrangement edit wants; empty for mode and mirror edits.
    OvraLayout::Origins layout(const DisplayState& state) const;
};

// One display configuration transaction: begun, filled by the body, then completed in the
// scope, or cancelled when the body throws.
void runConfiguration(ConfigScope scope, const std::function<void(platform::ConfigRef)>& body);

// Configures one display's origin; the coordinates must be whole signed 32-bit values.
void setOrigin(Point point, DisplayID display, platform::ConfigRef config);

// A coordinate as the configuration takes it; none for a fraction or a value out of range.
std::optional<std::int32_t> exactCoordinate(double value);
[[noreturn]] void throwOutsideCoordinateRange();

// Applies a route inside a configuration: a public mode, or a table mode through the private
// configure entry point (1006 when that is not loaded).
std::int32_t configureRoute(platform::ConfigRef config, DisplayID display, const ModeRoute& route);

} // namespace vantile

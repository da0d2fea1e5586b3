#pragma once

#include "platform/gnome/display_config_bus.h"
#include "platform/gnome/mutter_state.h"

#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace vantile::platform::gnome {

// A setting GNOME cannot show, refused with the sentence the person reads.
class ConfigurationRefused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What one transaction asks of one monitor.
struct MonitorSettings {
    std::optional<std::pair<std::string, double>> mode; // the mode's id and a scale; 0 keeps the scale
    std::optional<std::pair<int, int>> origin;        // in the display services' space
    std::optional<DisplayID> mirror;                  // 0 ends mirroring
    std::optional<bool> enabled;
    std::optional<std::uint32_t> transform;
    bool primary = false; // its logical monitor becomes the primary one, wherever it lies
};

struct LayoutPlan {
    std::vector<LayoutLogical> layout;
    // What the monitors switched off by the plan showed.
    std::map<std::string, LayoutLogical> switchedOff;
};

// The whole layout that `settings` make of `state`: the compositor wants every monitor it is to
// show named, the layout starting at 0, 0, and logical monitors that touch without overlapping.
// Origins are placed in the display services' space and the result moved as a whole; a logical
// monitor that grows, shrinks or goes pushes or pulls the ones beyond its right and bottom
// edges that were not placed. The independent logical monitor at 0, 0 afterwards is the primary
// one. A status code (kIllegalArgument) for settings that name what is not there; throws
// ConfigurationRefused for mirrors without a mode of a common size.
std::variant<LayoutPlan, std::int32_t> planLayout(const MutterState& state,
                                                  const std::map<DisplayID, MonitorSettings>& settings,
                                                  const std::map<std::string, LayoutLogical>& switchedOff);

// Whether `state` shows what `settings` asked for.
bool shows(const MutterState& state, const std::map<DisplayID, MonitorSettings>& settings);

// The sentences of refused layouts.
inline constexpr char kNoCommonSize[] =
    "These displays have no resolution in common, so one cannot mirror the other.";
inline constexpr char kMirrorLacksSize[] =
    "A display that mirrors this one cannot show that resolution. Stop the mirroring first.";
inline constexpr char kLayoutOutOfReach[] =
    "GNOME reports displays at positions or sizes far beyond any desktop, so Vantile cannot change their layout.";
// The largest position or size, in pixels, that a layout may hold.
inline constexpr int kLayoutReach = 1 << 20;
inline constexpr char kKeptChanging[] =
    "The display configuration changed while Vantile was applying the change. Try again.";

} // namespace vantile::platform::gnome

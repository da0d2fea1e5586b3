#pragma once

#include "platform/guardian_holdings.h"

#include "platform/gnome/display_config_bus.h"
#include "platform/gnome/gnome_configurator.h"
#include "platform/gnome/layout_plan.h"
#include "platform/gnome/mutter_state.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace vantile::platform::gnome {

// What one monitor shows, in the display services' space.
struct MonitorLook {
    bool on = false;
    std::string mode;
    double scale = 1;
    std::uint32_t transform = 0;
    int x = 0;
    int y = 0;
    DisplayID mirror = 0;
    bool primary = false;
    bool operator==(const MonitorLook&) const = default;
};

// The guardian's monitors: what each showed right before the application's change of it, and
// what that change made it show.
class GnomeHeldMonitors final : public GuardianHoldings<MonitorLook> {
public:
    GnomeHeldMonitors(DisplayConfigBus& bus, GnomeConfigurator& configurator) : bus_(bus), configurator_(configurator) { }

    // What a monitor shows, and the settings that put back what `table` holds: read from a state
    // alone, so the compositor's odd values can be tried without one.
    static MonitorLook lookOf(const MutterState& state, const MutterMonitor& m);
    static std::map<DisplayID, MonitorSettings> restoring(const MutterState& state, const Table& table);

protected:
    std::optional<MonitorLook> look(std::uint32_t id) override;
    void restore(const Table& held) override;

private:

    DisplayConfigBus& bus_;
    GnomeConfigurator& configurator_;
};

} // namespace vantile::platform::gnome

#pragma once

#include "platform/configuration_transaction.h"
#include "platform/desktop/guardian_link.h"
#include "platform/display_services.h"
#include "platform/gnome/display_config_bus.h"
#include "platform/gnome/gnome_guardian.h"
#include "platform/gnome/layout_plan.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

namespace vantile::platform::gnome {

// Configuration transactions over ApplyMonitorsConfig: the settings of a configuration become
// one layout of logical monitors, built from the state the service answers now and applied in
// one call. The compositor keeps a configuration after its client has gone, so a completion for
// the application only first has the guardian hold the named monitors.
class GnomeConfigurator final : public ConfigurationTransaction<MonitorSettings> {
public:
    explicit GnomeConfigurator(DisplayConfigBus& bus);
    ~GnomeConfigurator() override;

    std::int32_t configureMode(ConfigRef config, DisplayID display, const ModeRef& mode) override;
    std::int32_t configureMirror(ConfigRef config, DisplayID display, DisplayID source) override;
    std::int32_t configureOrigin(ConfigRef config, DisplayID display, std::int32_t x, std::int32_t y) override;
    // Turns a shown monitor to a transform at once, the rest of the layout kept in place.
    std::int32_t rotate(DisplayID display, std::uint32_t transform);

    using Pending = MonitorSettings;
    // Applies settings at once, in no scope and with no guardian: the guardian's own restore.
    std::int32_t applyUnscoped(const std::map<DisplayID, Pending>& settings);

    // Called between reading the state and applying a layout built on it, with the serial the
    // layout is applied with: lets a test have the state move on in that gap. (GNOME counts its
    // serial on hot plugs, which a headless compositor does not have.)
    void setBeforeApply(std::function<void(std::uint32_t& serial)> hook) { beforeApply_ = std::move(hook); }

private:
    struct Watch;
    // Throws ConfigurationRefused (through complete()) where the layout cannot be had (mirrors
    // without a common size; the state kept changing under the change).
    std::int32_t completeSettings(Settings settings, std::int32_t scope) override;
    void watch() override;
    void changed();
    // Builds the layout from the state now and applies it once `ready` agrees; a stale state
    // is read again once.
    std::int32_t update(const std::map<DisplayID, Pending>& settings, const std::function<bool()>& ready);

    DisplayConfigBus& bus_;
    std::mutex mutex_;
    std::unique_ptr<Watch> watch_;
    // What monitors switched off here showed, for when they are switched on again.
    std::map<std::string, LayoutLogical> switchedOff_;
    std::function<void(std::uint32_t&)> beforeApply_;
    desktop::GuardianLink guardian_;
};

} // namespace vantile::platform::gnome

#pragma once

#include "platform/display_services.h"
#include "platform/sim/main_delivery.h"
#include "platform/sim/world.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace vantile::platform::sim {

// Configuration transactions on the simulated world. Nothing shows before completion; a
// completed configuration becomes one write per setting, shown after the world's delay.
// Application-only writes belong to this process and vanish with it; a login-session
// completion also promotes this process's earlier writes for every display it names.
// In a world file, changes that other processes make (another instance, the rotation worker,
// an edit of the file, a process whose application-only changes end with it) reach the
// reconfiguration callbacks too, once a Qt event loop runs on the main thread.
class SimConfigurator final : public DisplayConfigurator {
public:
    using Delivery = sim::Delivery;

    explicit SimConfigurator(World& world);
    ~SimConfigurator() override;
    SimConfigurator(const SimConfigurator&) = delete;
    SimConfigurator& operator=(const SimConfigurator&) = delete;

    std::int32_t begin(ConfigRef* config) override;
    std::int32_t configureMode(ConfigRef config, DisplayID display, const ModeRef& mode) override;
    std::int32_t configureMirror(ConfigRef config, DisplayID display, DisplayID source) override;
    std::int32_t configureOrigin(ConfigRef config, DisplayID display, std::int32_t x, std::int32_t y) override;
    std::int32_t cancel(ConfigRef config) override;
    std::int32_t complete(ConfigRef config, std::int32_t scope) override;
    std::int32_t addReconfigurationCallback(ReconfigurationCallback callback, std::uint64_t* token) override;
    std::int32_t removeReconfigurationCallback(std::uint64_t token) override;

    // The mode-table path: a table mode by number.
    std::int32_t configureTableMode(ConfigRef config, DisplayID display, std::int32_t number);
    // The display-enabling path: switches a display off (0) or on.
    std::int32_t configureEnabled(ConfigRef config, DisplayID display, std::int32_t enabled);

    // Replaces the default delivery through the Qt event loop of the application.
    void setDelivery(Delivery delivery);
    // Configurations begun and neither completed nor cancelled.
    std::size_t openCount() const;

private:
    struct State;
    class OutsideChanges;
    World& world_;
    std::shared_ptr<State> state_;
    std::unique_ptr<OutsideChanges> outside_;
};

} // namespace vantile::platform::sim

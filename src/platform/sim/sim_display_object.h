/*
 * Declares a virtual display object bound to one DisplayID in a shared World; the shared pointer
 * keeps the world alive until the destructor has removed the display's record.
 */
#pragma once

#include "platform/sim/world.h"
#include "platform/virtual_display_classes.h"

#include <memory>
#include <utility>

namespace vantile::platform::sim::virtualsim {

class SimDisplayObject final : public VirtualDisplayObject {
public:
    SimDisplayObject(std::shared_ptr<World> world, DisplayID id) : world_(std::move(world)), id_(id) { }
    ~SimDisplayObject() override;

    bool applySettings(const VirtualSettings& settings) override;
    DisplayID displayID() override;

private:
    std::shared_ptr<World> world_;
    DisplayID id_;
};

} // namespace vantile::platform::sim::virtualsim

/*
 * Makes the simulated virtual-display objects. Each maker takes the world's lock and passes its
 * qualified call through the injection gate: an injected 0 answers null, and any other code
 * raises. Existence checks compare the provided names against the world's missing list.
 * makeDisplay registers a new virtual display in the model through edit, owned by this process. It
 * refuses a broken world, a descriptor of another kind and a reached live limit, then returns an
 * object that refers to the display by identifier.
 */
#include "platform/sim/virtual_display_sim.h"

#include "platform/sim/private_names.h"
#include "platform/sim/sim_descriptor.h"
#include "platform/sim/sim_display_object.h"
#include "platform/sim/sim_mode_object.h"
#include "platform/sim/sim_platform.h"
#include "platform/sim/sim_settings.h"
#include "platform/sim/virtual_call.h"

#include <algorithm>

namespace vantile::platform::sim {

bool SimVirtualDisplayClasses::classExists(const std::string& className)
{
    // Entered only so the call is logged and its triggers run; an injected code does not change
    // the answer.
    const SimCall call(*world_, "virtualClass");
    return providedNames().contains(className) && !world_->base().missing.contains(className);
}

bool SimVirtualDisplayClasses::instancesRespond(const std::string& className, const std::string& selector)
{
    const SimCall call(*world_, "virtualResponds");
    const std::string name = className + "." + selector;
    // A selector counts as missing when it is listed bare or qualified by its class.
    const std::set<std::string>& missing = world_->base().missing;
    return classExists(className) && providedNames().contains(name) && !missing.contains(name)
        && !missing.contains(selector);
}

std::unique_ptr<VirtualDescriptor> SimVirtualDisplayClasses::makeDescriptor()
{
    auto guard = world_->lock();
    if (!virtualsim::answers(*world_, virtualsim::qualified(virtualsim::kDescriptor, "init")))
        return nullptr;
    return std::make_unique<virtualsim::SimDescriptor>(world_);
}

std::unique_ptr<VirtualSettings> SimVirtualDisplayClasses::makeSettings()
{
    auto guard = world_->lock();
    if (!virtualsim::answers(*world_, virtualsim::qualified(virtualsim::kSettings, "init")))
        return nullptr;
    return std::make_unique<virtualsim::SimSettings>(world_);
}

std::shared_ptr<VirtualMode> SimVirtualDisplayClasses::makeMode(std::uint32_t width, std::uint32_t height,
                                                              double refreshRate)
{
    auto guard = world_->lock();
    if (!virtualsim::answers(*world_, virtualsim::qualified(virtualsim::kMode, "initWithWidth:height:refreshRate:")))
        return nullptr;
    return std::make_shared<virtualsim::SimModeObject>(width, height, refreshRate);
}

std::unique_ptr<VirtualDisplayObject> SimVirtualDisplayClasses::makeDisplay(const VirtualDescriptor& descriptor)
{
    auto guard = world_->lock();
    // A broken world refuses before anything is registered.
    if (!virtualsim::answers(*world_, virtualsim::qualified(virtualsim::kDisplay, "initWithDescriptor:"))
        || world_->broken())
        return nullptr;
    // Only a descriptor made by these classes carries the record to copy, so any other kind gets
    // null.
    const auto* sim = dynamic_cast<const virtualsim::SimDescriptor*>(&descriptor);
    if (!sim)
        return nullptr;
    const Owner me = World::self();
    DisplayID id = 0;
    // In a file world, edit skips the change when the reloaded file is broken, which leaves id at
    // 0.
    world_->edit([&](WorldModel& m) {
        const auto live = std::count_if(m.virtualDisplays.begin(), m.virtualDisplays.end(),
                                        [&](const SimVirtualDisplay& v) { return world_->alive(v.owner); });
        // Only displays whose owner still runs count toward the limit.
        if (m.virtualLimit && live >= *m.virtualLimit)
            return;
        // Never an identifier any display of the world has, or any virtual display had.
        DisplayID next = std::max<DisplayID>(m.nextVirtualId, 1);
        // Example: with nextVirtualId 0, displays 1 and 2 and a virtual display 5, next is max(1,
        // 3, 6) = 6 and nextVirtualId becomes 7.
        for (const SimDisplay& d : m.displays)
            next = std::max(next, d.id + 1);
        for (const SimVirtualDisplay& v : m.virtualDisplays)
            next = std::max(next, v.id + 1);
        SimVirtualDisplay v = sim->record;
        v.id = next;
        // Owned by this process, so edit's sweep of dead owners keeps it.
        v.owner = me;
        // The display is not listed until settings are applied.
        v.applied = false;
        m.virtualDisplays.push_back(v);
        m.nextVirtualId = next + 1;
        id = next;
    });
    // Still 0 when the limit was reached or the change never ran.
    if (id == 0)
        return nullptr;
    return std::make_unique<virtualsim::SimDisplayObject>(world_, id);
}

} // namespace vantile::platform::sim

#include "platform/sim/rotation_sim.h"

#include "platform/sim/private_names.h"
#include "platform/sim/sim_platform.h"

namespace vantile::platform::sim {
namespace {

void raiseIfInjected(World& world, const char* name, DisplayID display)
{
    if (SimCall(world, name, display).injected())
        throw PanelRaised(std::string(name) + " raised");
}

class SimRotationPanel final : public RotationPanel {
public:
    SimRotationPanel(World& world, DisplayID display) : world_(world), display_(display) { }

    DisplayID displayID() override
    {
        auto guard = world_.lock();
        raiseIfInjected(world_, "panelDisplayID", display_);
        return display_;
    }

    bool canChangeOrientation() override
    {
        auto guard = world_.lock();
        raiseIfInjected(world_, "panelCanRotate", display_);
        if (world_.broken())
            return false;
        const View::Shown* s = onlineDisplay(world_.view(), display_);
        return s && s->display.canRotate;
    }

    void setOrientation(int degrees) override
    {
        auto guard = world_.lock();
        raiseIfInjected(world_, "panelSetOrientation", display_);
        if (world_.broken())
            return;
        const View::Shown* s = onlineDisplay(world_.view(), display_);
        if (!s || !s->display.canRotate)
            return;
        const std::int64_t now = world_.now();
        const Owner me = World::self();
        world_.edit([&](WorldModel& m) {
            Write w;
            w.seq = m.nextSeq++;
            w.display = display_;
            w.scope = Scope::Session;
            w.owner = me;
            w.showsAt = now + m.delayMs;
            w.never = m.neverShow;
            w.rotation = double(degrees);
            m.writes.push_back(w);
        });
    }

private:
    World& world_;
    DisplayID display_;
};

} // namespace

bool SimPanelRotation::instancesRespond(const std::string& selector)
{
    const SimCall call(world_, "panelResponds");
    return providedNames().contains(selector) && !world_.base().missing.contains(selector);
}

std::unique_ptr<RotationPanel> SimPanelRotation::makePanel(DisplayID display)
{
    auto guard = world_.lock();
    raiseIfInjected(world_, "panelInit", display);
    if (world_.broken() || !world_.base().find(display))
        return nullptr;
    return std::make_unique<SimRotationPanel>(world_, display);
}

} // namespace vantile::platform::sim

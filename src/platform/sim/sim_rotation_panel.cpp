/*
 * Simulates one display's rotation panel. Each method takes the world lock, then throws
 * PanelRaised when its call is injected, before any other check. setOrientation then queues a
 * session-scope rotation write that shows after the model's delay.
 */
#include "platform/sim/sim_rotation_panel.h"

#include "platform/sim/sim_platform.h"

#include <string>

namespace vantile::platform::sim {

void SimRotationPanel::raiseIfInjected(World& world, const char* name, DisplayID display)
{
    // A temporary SimCall is built only to ask whether this call is injected.
    if (SimCall(world, name, display).injected())
        throw PanelRaised(std::string(name) + " raised");
}

DisplayID SimRotationPanel::displayID()
{
    auto guard = world_.lock();
    raiseIfInjected(world_, "panelDisplayID", display_);
    // Returns the stored id without checking whether the display is online.
    return display_;
}

bool SimRotationPanel::canChangeOrientation()
{
    auto guard = world_.lock();
    raiseIfInjected(world_, "panelCanRotate", display_);
    // A broken world answers false, but only after the injection check.
    if (world_.broken())
        return false;
    const View::Shown* s = onlineDisplay(world_.view(), display_);
    return s && s->display.canRotate;
}

void SimRotationPanel::setOrientation(int degrees)
{
    auto guard = world_.lock();
    raiseIfInjected(world_, "panelSetOrientation", display_);
    if (world_.broken())
        return;
    const View::Shown* s = onlineDisplay(world_.view(), display_);
    // An offline or non-rotatable display ignores the request without reporting anything.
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
        // Unlike the HDR switch, the delay and the never flag come from the model-wide delayMs and
        // neverShow.
        w.showsAt = now + m.delayMs;
        w.never = m.neverShow;
        w.rotation = double(degrees);
        m.writes.push_back(w);
    });
}

} // namespace vantile::platform::sim

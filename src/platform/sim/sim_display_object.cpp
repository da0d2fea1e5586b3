/*
 * Backs a simulated virtual display object that lives in a shared World. applySettings checks the
 * first mode of a SimSettings against this display's record in the world's base model. On success
 * it writes the mode size, refresh rate, hiDPI flag and placement into that record. displayID
 * reports the id, and the destructor erases the record. Each method takes the world lock and asks
 * answers() about its qualified selector, so a call can be made to fail.
 */
#include "platform/sim/sim_display_object.h"

#include "platform/sim/sim_mode_object.h"
#include "platform/sim/sim_platform.h"
#include "platform/sim/sim_settings.h"
#include "platform/sim/virtual_call.h"

#include <algorithm>
#include <cstdint>

namespace vantile::platform::sim::virtualsim {

SimDisplayObject::~SimDisplayObject()
{
    // An exception escaping a destructor would call std::terminate, because destructors are
    // noexcept by default.
    try {
        world_->edit([this](WorldModel& m) {
            // Erases every record carrying this id, so duplicates are removed as well.
            std::erase_if(m.virtualDisplays, [this](const SimVirtualDisplay& v) { return v.id == id_; });
        });
    } catch (...) {
        // Dropping the display must never fail its owner.
    }
}

bool SimDisplayObject::applySettings(const VirtualSettings& settings)
{
    // The guard is held until return, across the checks, the reads of base and view, and the edit.
    auto guard = world_->lock();
    // Fails when the selector is not answered or when the world is broken.
    if (!answers(*world_, qualified(kDisplay, "applySettings:")) || world_->broken())
        return false;
    const auto* sim = dynamic_cast<const SimSettings*>(&settings);
    // Settings of another class, or settings without any mode, fail.
    if (!sim || sim->modes.empty())
        return false;
    // Only the first mode is used, and a zero width or height fails.
    const auto* mode = dynamic_cast<const SimModeObject*>(sim->modes.front().get());
    if (!mode || mode->width == 0 || mode->height == 0)
        return false;
    // HiDPI doubles both sides before checking: a 1440x900 mode is checked as 2880x1800 against
    // the record's maximums.
    const std::int64_t scale = sim->hiDPI ? 2 : 1;
    const std::int64_t wide = std::int64_t(mode->width) * scale;
    const std::int64_t high = std::int64_t(mode->height) * scale;
    const WorldModel& base = world_->base();
    const SimVirtualDisplay* mine = nullptr;
    for (const SimVirtualDisplay& v : base.virtualDisplays)
        if (v.id == id_)
            mine = &v;
    // Also fails when the base model holds no record with this id.
    if (!mine || wide > mine->maxPixelsWide || high > mine->maxPixelsHigh)
        return false;
    // The optional world-wide limit caps the pixel product; for example, 2880*1800 = 5184000 must
    // not exceed it.
    if (base.virtualPixelLimit && wide * high > *base.virtualPixelLimit)
        return false;
    // A new display is placed right of the independent displays, at the top.
    Point origin = mine->origin;
    // Only the first successful apply computes a placement; later applies keep the stored origin.
    if (!mine->applied) {
        double right = 0;
        const View& view = world_->view();
        for (const View::Shown& s : view.displays)
            if (s.display.id != id_ && onlineDisplay(view, s.display.id) && s.display.mirrorSource == 0) {
                Rect frame = shownBounds(view, s);
                if (!frame.isEmpty())
                    right = std::max(right, frame.maxX());
            }
        origin = {right, 0};
    }
    const std::int64_t now = world_->now();
    world_->edit([&](WorldModel& m) {
        for (SimVirtualDisplay& v : m.virtualDisplays)
            if (v.id == id_) {
                // listedAt is set once, on the first apply, to now plus the model's
                // virtualDelayMs.
                if (!v.applied)
                    v.listedAt = now + m.virtualDelayMs;
                v.applied = true;
                v.hiDPI = sim->hiDPI;
                v.width = int(mode->width);
                v.height = int(mode->height);
                v.hz = mode->refreshRate;
                v.origin = origin;
            }
    });
    return true;
}

DisplayID SimDisplayObject::displayID()
{
    auto guard = world_->lock();
    return answers(*world_, qualified(kDisplay, "displayID")) ? id_ : 0;
}

} // namespace vantile::platform::sim::virtualsim

/*
 * Answers every display query from a fresh state read off the bus, with nothing cached, so two
 * calls may see different states. Most per-display answers share one macro. It reads the state and
 * finds the display among the online monitors. When there is no state or the display is not shown,
 * it falls back to a neutral value such as false, 0 or empty. Identity numbers go through
 * identity() with the DRM folder.
 */
#include "platform/gnome/gnome_platform.h"

#include "platform/gnome/monitor_identity.h"
#include "platform/online_displays.h"

namespace vantile::platform::gnome {

DisplayID GnomeDisplayServices::mainDisplay()
{
    const std::optional<MutterState> state = bus_.state();
    // 0 stands for no main display when the bus gives no state.
    return state ? state->mainDisplay() : 0;
}

std::int32_t GnomeDisplayServices::onlineDisplays(std::uint32_t capacity, DisplayID* ids, std::uint32_t* count)
{
    const std::optional<MutterState> state = bus_.state();
    // No state is a failure here, unlike mainDisplay's 0, so callers can tell an unreachable
    // service from an empty list.
    if (!state)
        return kFailure;
    return listOnlineDisplays(state->onlineIds(), capacity, ids, count);
}

// Each use expands to a whole function body. The parameter must be named `id`, and `m` points into
// the local `state`, so `expr` may use both only within that body.
#define VANTILE_GNOME_QUERY(fallback, expr)                                                                            \
    {                                                                                                                  \
        const std::optional<MutterState> state = bus_.state();                                                         \
        const MutterMonitor* m = state ? state->online(id) : nullptr;                                                  \
        if (!m)                                                                                                        \
            return fallback;                                                                                           \
        return expr;                                                                                                   \
    }

// isOnline and isActive both answer true exactly when the monitor is online: an online monitor
// counts as active.
bool GnomeDisplayServices::isOnline(DisplayID id) VANTILE_GNOME_QUERY(false, true)
bool GnomeDisplayServices::isActive(DisplayID id) VANTILE_GNOME_QUERY(false, true)
bool GnomeDisplayServices::isBuiltin(DisplayID id) VANTILE_GNOME_QUERY(false, m->builtIn)
bool GnomeDisplayServices::isMain(DisplayID id) VANTILE_GNOME_QUERY(false, state->mainDisplay() == id)
std::uint32_t GnomeDisplayServices::vendorNumber(DisplayID id) VANTILE_GNOME_QUERY(0u, identity(drm_, *state, *m).vendor)
std::uint32_t GnomeDisplayServices::modelNumber(DisplayID id) VANTILE_GNOME_QUERY(0u, identity(drm_, *state, *m).model)
std::uint32_t GnomeDisplayServices::serialNumber(DisplayID id) VANTILE_GNOME_QUERY(0u, identity(drm_, *state, *m).serial)
DisplayID GnomeDisplayServices::mirrorSource(DisplayID id) VANTILE_GNOME_QUERY(0u, state->mirrorSource(id))
bool GnomeDisplayServices::isInMirrorSet(DisplayID id) VANTILE_GNOME_QUERY(false, state->inMirrorSet(id))
Rect GnomeDisplayServices::bounds(DisplayID id) VANTILE_GNOME_QUERY(Rect{}, state->globalBounds(id))
double GnomeDisplayServices::rotation(DisplayID id) VANTILE_GNOME_QUERY(0.0, state->rotation(id))
std::optional<std::string> GnomeDisplayServices::uuid(DisplayID id)
    VANTILE_GNOME_QUERY(std::optional<std::string>{}, state->uuid(*m))
ModeRef GnomeDisplayServices::currentMode(DisplayID id) VANTILE_GNOME_QUERY(ModeRef{}, state->currentMode(id))

#undef VANTILE_GNOME_QUERY

Size GnomeDisplayServices::screenSize(DisplayID)
{
    // The service does not tell a monitor's physical size.
    return {};
}

// The flag is ignored; an offline display gets no list rather than an empty one.
std::optional<std::vector<ModeRef>> GnomeDisplayServices::allModes(DisplayID id, bool)
{
    const std::optional<MutterState> state = bus_.state();
    if (!state || !state->online(id))
        return std::nullopt;
    return state->allModes(id);
}

DisplayID GnomeDisplayServices::displayForUuid(const std::string& uuid)
{
    const std::optional<MutterState> state = bus_.state();
    if (!state)
        return 0;
    // Searches all monitors, offline ones included, unlike the macro's queries; the first match
    // wins, and 0 means none.
    for (const MutterMonitor& m : state->monitors)
        if (state->uuid(m) == uuid)
            return m.id;
    return 0;
}

} // namespace vantile::platform::gnome

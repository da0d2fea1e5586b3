/*
 * Answers SimDisplayServices queries from the world's current view. Each method opens a SimCall
 * named after itself. It returns a fallback when the call is broken, or, for onlineDisplays and
 * allModes, when the call does not proceed. Otherwise it reads the shown display records. A
 * display counts only while it is both online and enabled, as checked by onlineDisplay. Most
 * single-display queries are generated by VANTILE_SIM_QUERY, which shares that check-and-lookup
 * path.
 */
#include "platform/sim/sim_platform.h"

namespace vantile::platform::sim {

DisplayID SimDisplayServices::mainDisplay()
{
    // A broken call answers 0, meaning no main display.
    const SimCall call(world_, "mainDisplay");
    if (call.broken())
        return 0;
    return shownMainDisplay(world_.view());
}

std::int32_t SimDisplayServices::onlineDisplays(std::uint32_t capacity, DisplayID* ids, std::uint32_t* count)
{
    const SimCall call(world_, "onlineDisplays", capacity);
    // When the call does not proceed, the result comes from call.answer, given kFailure.
    if (!call.proceeds())
        return call.answer(kFailure);
    std::uint32_t n = 0;
    for (const View::Shown& s : world_.view().displays) {
        if (!s.display.online || !s.display.enabled)
            continue;
        // With null ids or zero capacity the loop only counts. Otherwise it stops after capacity
        // ids: three online displays with capacity 2 write two ids and set count to 2.
        if (ids && capacity > 0) {
            if (n == capacity)
                break;
            ids[n] = s.display.id;
        }
        ++n;
    }
    if (count)
        *count = n;
    return kSuccess;
}

// Expands to a whole function body and requires the parameter to be named id. The (void)view cast
// covers expansions whose expr never uses view.
#define VANTILE_SIM_QUERY(name, fallback, expr)                                                                         \
    {                                                                                                                  \
        const SimCall call(world_, name, id);                                                                          \
        if (call.broken())                                                                                             \
            return fallback;                                                                                           \
        const View& view = world_.view();                                                                              \
        const View::Shown* s = onlineDisplay(view, id);                                                                \
        if (!s)                                                                                                        \
            return fallback;                                                                                           \
        (void)view;                                                                                                    \
        return expr;                                                                                                   \
    }

// True exactly when onlineDisplay finds the id, meaning the display is online and enabled.
bool SimDisplayServices::isOnline(DisplayID id) VANTILE_SIM_QUERY("isOnline", false, true)
bool SimDisplayServices::isActive(DisplayID id) VANTILE_SIM_QUERY("isActive", false, s->display.active)
bool SimDisplayServices::isBuiltin(DisplayID id) VANTILE_SIM_QUERY("isBuiltin", false, s->display.builtIn)
bool SimDisplayServices::isMain(DisplayID id) VANTILE_SIM_QUERY("isMain", false, shownMainDisplay(view) == id)
std::uint32_t SimDisplayServices::vendorNumber(DisplayID id) VANTILE_SIM_QUERY("vendorNumber", 0u, s->display.vendor)
std::uint32_t SimDisplayServices::modelNumber(DisplayID id) VANTILE_SIM_QUERY("modelNumber", 0u, s->display.model)
std::uint32_t SimDisplayServices::serialNumber(DisplayID id) VANTILE_SIM_QUERY("serialNumber", 0u, s->display.serial)
DisplayID SimDisplayServices::mirrorSource(DisplayID id) VANTILE_SIM_QUERY("mirrorSource", 0u, liveMirrorSource(view, *s))
Rect SimDisplayServices::bounds(DisplayID id) VANTILE_SIM_QUERY("bounds", Rect{}, shownBounds(view, *s))
double SimDisplayServices::rotation(DisplayID id) VANTILE_SIM_QUERY("rotation", 0.0, s->display.rotation)
Size SimDisplayServices::screenSize(DisplayID id) VANTILE_SIM_QUERY("screenSize", Size{}, s->display.physicalSize)
std::optional<std::string> SimDisplayServices::uuid(DisplayID id)
    VANTILE_SIM_QUERY("uuid", std::optional<std::string>{}, s->display.uuid)
ModeRef SimDisplayServices::currentMode(DisplayID id) VANTILE_SIM_QUERY("currentMode", ModeRef{}, s->current)

bool SimDisplayServices::isInMirrorSet(DisplayID id)
{
    const SimCall call(world_, "isInMirrorSet", id);
    if (call.broken())
        return false;
    const View& view = world_.view();
    const View::Shown* s = onlineDisplay(view, id);
    if (!s)
        return false;
    // A display is in a mirror set when it mirrors a live source, or when any online display
    // mirrors it.
    if (liveMirrorSource(view, *s))
        return true;
    for (const View::Shown& other : view.displays)
        if (onlineDisplay(view, other.display.id) && liveMirrorSource(view, other) == id)
            return true;
    return false;
}

DisplayID SimDisplayServices::displayForUuid(const std::string& uuid)
{
    const SimCall call(world_, "displayForUuid");
    if (call.broken())
        return 0;
    // Scans every shown display, offline ones included, and returns the first uuid match, or 0
    // when none matches.
    for (const View::Shown& s : world_.view().displays)
        if (s.display.uuid && *s.display.uuid == uuid)
            return s.display.id;
    return 0;
}

std::optional<std::vector<ModeRef>> SimDisplayServices::allModes(DisplayID id, bool duplicateLowResolution)
{
    const SimCall call(world_, "allModes", id);
    // A call that does not proceed, or an offline display, yields nullopt rather than an empty
    // list.
    if (!call.proceeds())
        return std::nullopt;
    const View::Shown* s = onlineDisplay(world_.view(), id);
    if (!s)
        return std::nullopt;
    std::vector<ModeRef> modes;
    modes.reserve(s->modes.size());
    // Relies on s->modes and s->display.modes being parallel, so that index i describes the same
    // mode in both.
    for (std::size_t i = 0; i < s->modes.size(); ++i)
        if (duplicateLowResolution || !s->display.modes[i].lowResolutionDuplicate)
            modes.push_back(s->modes[i]);
    return modes;
}

} // namespace vantile::platform::sim

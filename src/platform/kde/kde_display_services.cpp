/*
 * Answers display queries from a fresh snapshot of the output connection on every call, so nothing
 * is kept between calls. Most per-display queries share one macro body: it looks the display up
 * among the snapshot's online outputs and returns a fallback (false, zero, an empty rect, size,
 * mode or uuid) when there is no snapshot or the display is not online. Vendor, model and serial
 * are parsed from the EDID and are zero when it cannot be read.
 */
#include "platform/kde/kde_platform.h"

#include "platform/edid_facts.h"
#include "platform/online_displays.h"

namespace vantile::platform::kde {

DisplayID KdeDisplayServices::mainDisplay()
{
    auto snap = connection_.snapshot();
    // Zero stands for no main display when no snapshot can be had.
    return snap ? snap->mainDisplay() : 0;
}

std::int32_t KdeDisplayServices::onlineDisplays(std::uint32_t capacity, DisplayID* ids, std::uint32_t* count)
{
    auto snap = connection_.snapshot();
    // Failure comes only from a missing snapshot; an empty online list still goes to the helper.
    if (!snap)
        return kFailure;
    return listOnlineDisplays(snap->onlineIds(), capacity, ids, count);
}

// Expands to a whole function body that refers to a parameter named id, so every method using it
// must name its parameter id.
#define VANTILE_KDE_QUERY(fallback, expr)                                                                              \
    {                                                                                                                  \
        auto snap = connection_.snapshot();                                                                            \
        const OutputDevice* o = snap ? snap->online(id) : nullptr;                                                     \
        if (!o)                                                                                                        \
            return fallback;                                                                                           \
        return expr;                                                                                                   \
    }

// Online and active mean the same here: every online output counts as both.
bool KdeDisplayServices::isOnline(DisplayID id) VANTILE_KDE_QUERY(false, true)
bool KdeDisplayServices::isActive(DisplayID id) VANTILE_KDE_QUERY(false, true)
bool KdeDisplayServices::isBuiltin(DisplayID id) VANTILE_KDE_QUERY(false, snap->builtIn(*o))
bool KdeDisplayServices::isMain(DisplayID id) VANTILE_KDE_QUERY(false, snap->mainDisplay() == id)
std::uint32_t KdeDisplayServices::vendorNumber(DisplayID id)
    VANTILE_KDE_QUERY(0u, readEdid(o->edid).value_or(EdidFacts{}).vendor)
std::uint32_t KdeDisplayServices::modelNumber(DisplayID id)
    VANTILE_KDE_QUERY(0u, readEdid(o->edid).value_or(EdidFacts{}).model)
std::uint32_t KdeDisplayServices::serialNumber(DisplayID id)
    VANTILE_KDE_QUERY(0u, readEdid(o->edid).value_or(EdidFacts{}).serial)
// The protocol has no mirroring.
DisplayID KdeDisplayServices::mirrorSource(DisplayID) { return 0; }
bool KdeDisplayServices::isInMirrorSet(DisplayID) { return false; }
Rect KdeDisplayServices::bounds(DisplayID id) VANTILE_KDE_QUERY(Rect{}, snap->globalBounds(id))
double KdeDisplayServices::rotation(DisplayID id) VANTILE_KDE_QUERY(0.0, snap->rotation(*o))
Size KdeDisplayServices::screenSize(DisplayID id)
    VANTILE_KDE_QUERY(Size{}, (Size{double(o->physicalWidth), double(o->physicalHeight)}))
std::optional<std::string> KdeDisplayServices::uuid(DisplayID id)
    VANTILE_KDE_QUERY(std::optional<std::string>{}, snap->uuid(*o))
ModeRef KdeDisplayServices::currentMode(DisplayID id) VANTILE_KDE_QUERY(ModeRef{}, snap->currentMode(id))

std::optional<std::vector<ModeRef>> KdeDisplayServices::allModes(DisplayID id, bool)
{
    auto snap = connection_.snapshot();
    // The bool argument is ignored, and modes are given only for online displays.
    if (!snap || !snap->online(id))
        return std::nullopt;
    return snap->allModes(id);
}

DisplayID KdeDisplayServices::displayForUuid(const std::string& uuid)
{
    // Searches every device, online or not, and returns the first whose uuid matches; zero when
    // none does.
    auto snap = connection_.snapshot();
    if (!snap)
        return 0;
    for (const OutputDevice& d : snap->devices)
        if (snap->uuid(d) == uuid)
            return d.id;
    return 0;
}

} // namespace vantile::platform::kde

/*
 * Answers the display-services queries from RandR. Each query takes its own snapshot from the
 * connection, so no state is kept between calls and answers reflect the server as last read. The
 * per-display queries share one macro that returns a fallback for a display that is not online,
 * then evaluates the answer against that snapshot and output. Vendor, model and serial come from
 * readEdid and are zero when the EDID cannot be read.
 */
#include "platform/x11/x11_platform.h"

#include "platform/edid_facts.h"
#include "platform/online_displays.h"

namespace vantile::platform::x11 {

DisplayID X11DisplayServices::mainDisplay()
{
    auto snap = connection_.snapshot();
    // Without a snapshot the main display is 0, the same value displayForUuid gives for no match.
    return snap ? snap->mainDisplay() : 0;
}

std::int32_t X11DisplayServices::onlineDisplays(std::uint32_t capacity, DisplayID* ids, std::uint32_t* count)
{
    auto snap = connection_.snapshot();
    if (!snap)
        return kFailure;
    // Only a failed snapshot gives kFailure here; filling ids up to capacity is left to
    // listOnlineDisplays.
    return listOnlineDisplays(snap->onlineIds(), capacity, ids, count);
}

// Expands to a whole function body that uses a parameter named id, so every method using it must
// name its parameter id; o is non-null only for an online output, and snap stays alive while expr
// is evaluated.
#define VANTILE_X11_QUERY(fallback, expr)                                                                              \
    {                                                                                                                  \
        auto snap = connection_.snapshot();                                                                            \
        const RandrOutput* o = snap ? snap->online(id) : nullptr;                                                      \
        if (!o)                                                                                                        \
            return fallback;                                                                                           \
        return expr;                                                                                                   \
    }

// isOnline and isActive are the same test: an output counts as active exactly when the snapshot
// lists it online.
bool X11DisplayServices::isOnline(DisplayID id) VANTILE_X11_QUERY(false, true)
bool X11DisplayServices::isActive(DisplayID id) VANTILE_X11_QUERY(false, true)
bool X11DisplayServices::isBuiltin(DisplayID id) VANTILE_X11_QUERY(false, snap->builtIn(*o))
bool X11DisplayServices::isMain(DisplayID id) VANTILE_X11_QUERY(false, snap->mainDisplay() == id)
std::uint32_t X11DisplayServices::vendorNumber(DisplayID id)
    VANTILE_X11_QUERY(0u, readEdid(o->edid).value_or(EdidFacts{}).vendor)
std::uint32_t X11DisplayServices::modelNumber(DisplayID id)
    VANTILE_X11_QUERY(0u, readEdid(o->edid).value_or(EdidFacts{}).model)
std::uint32_t X11DisplayServices::serialNumber(DisplayID id)
    VANTILE_X11_QUERY(0u, readEdid(o->edid).value_or(EdidFacts{}).serial)
DisplayID X11DisplayServices::mirrorSource(DisplayID id) VANTILE_X11_QUERY(0u, snap->mirrorSource(id))
bool X11DisplayServices::isInMirrorSet(DisplayID id) VANTILE_X11_QUERY(false, snap->inMirrorSet(id))
Rect X11DisplayServices::bounds(DisplayID id) VANTILE_X11_QUERY(Rect{}, snap->globalBounds(id))
double X11DisplayServices::rotation(DisplayID id)
    VANTILE_X11_QUERY(0.0, rotationDegrees(snap->crtcOf(*o)->rotation))
Size X11DisplayServices::screenSize(DisplayID id)
    VANTILE_X11_QUERY(Size{}, (Size{double(o->mmWidth), double(o->mmHeight)}))
std::optional<std::string> X11DisplayServices::uuid(DisplayID id)
    VANTILE_X11_QUERY(std::optional<std::string>{}, snap->uuid(*o))
ModeRef X11DisplayServices::currentMode(DisplayID id) VANTILE_X11_QUERY(ModeRef{}, snap->currentMode(id))

std::optional<std::vector<ModeRef>> X11DisplayServices::allModes(DisplayID id, bool)
{
    auto snap = connection_.snapshot();
    // The bool argument is ignored; modes are listed only for an online output.
    if (!snap || !snap->online(id))
        return std::nullopt;
    return snap->allModes(id);
}

DisplayID X11DisplayServices::displayForUuid(const std::string& uuid)
{
    auto snap = connection_.snapshot();
    if (!snap)
        return 0;
    // Searches every output, not only online ones; an output with no uuid never matches, since an
    // empty optional compares unequal to any string.
    for (const RandrOutput& o : snap->outputs)
        if (snap->uuid(o) == uuid)
            return o.id;
    return 0;
}

} // namespace vantile::platform::x11

#include "platform/x11/damage_watch.h"

#include "platform/x11/xcb_support.h"

#include <xcb/damage.h>

#include <utility>

namespace vantile::platform::x11 {

DamageWatch::DamageWatch(xcb_connection_t* c, std::uint32_t root) : c_(c)
{
    const xcb_query_extension_reply_t* damage = xcb_get_extension_data(c, &xcb_damage_id);
    if (!damage || !damage->present)
        return;
    Reply<xcb_damage_query_version_reply_t> version(
        xcb_damage_query_version_reply(c, xcb_damage_query_version(c, 1, 1), nullptr));
    if (!version)
        return;
    firstEvent_ = damage->first_event;
    damage_ = xcb_generate_id(c);
    xcb_damage_create(c, damage_, root, XCB_DAMAGE_REPORT_LEVEL_DELTA_RECTANGLES);
}

bool DamageWatch::notice(const xcb_generic_event_t* event)
{
    if (!active() || (event->response_type & 0x7f) != firstEvent_ + XCB_DAMAGE_NOTIFY)
        return false;
    const auto* notify = reinterpret_cast<const xcb_damage_notify_event_t*>(event);
    // Damage done before the whole area was read last needs no reading: the server made
    // the notice before it cleared the damage for that read (the low 16 bits of the
    // sequence numbers tell).
    const bool stale = readWhole_ && std::int16_t(std::uint16_t(notify->sequence - wholeRead_)) < 0;
    if (notify->damage == damage_ && !stale)
        rectangles_.push_back(notify->area);
    return true;
}

void DamageWatch::readsWhole()
{
    readWhole_ = true;
    wholeRead_ = std::uint16_t(cleared_);
}

std::optional<std::vector<xcb_rectangle_t>> DamageWatch::take()
{
    if (!active())
        return std::nullopt;
    cleared_ = xcb_damage_subtract(c_, damage_, XCB_NONE, XCB_NONE).sequence;
    return std::exchange(rectangles_, {});
}

} // namespace vantile::platform::x11

#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace vantile::platform::x11 {

// What changed on the screen since the last time it asked, through the DAMAGE extension. Each
// rectangle that adds to the damage comes as a notice of its own, so what to read is known
// without asking, and starting the damage over needs no answer either.
class DamageWatch {
public:
    DamageWatch(xcb_connection_t* c, std::uint32_t root);
    DamageWatch(const DamageWatch&) = delete;
    DamageWatch& operator=(const DamageWatch&) = delete;

    bool active() const { return damage_ != 0; }
    // Whether the event is a notice of the damage; its rectangle is kept for the next take.
    bool notice(const xcb_generic_event_t* event);

    // The read asked for after the last take is of the whole area.
    void readsWhole();

    // The screen's rectangles damaged since the last call, of the notices received so far;
    // none when it cannot tell. The server's damage starts over, so that whatever is drawn
    // after this comes as a new notice: an image asked for after this call shows at least
    // what the rectangles say, and anything later is told later.
    std::optional<std::vector<xcb_rectangle_t>> take();

private:
    xcb_connection_t* c_;
    std::uint8_t firstEvent_ = 0;
    std::uint32_t damage_ = 0;
    std::vector<xcb_rectangle_t> rectangles_;
    unsigned int cleared_ = 0;
    bool readWhole_ = false;
    std::uint16_t wholeRead_ = 0;
};

} // namespace vantile::platform::x11

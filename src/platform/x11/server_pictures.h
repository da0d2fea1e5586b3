#pragma once

#include "platform/frame_showing.h"

#include <xcb/render.h>
#include <xcb/xcb.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>

namespace vantile::platform::x11 {

// What a capture run's connection needs to have the server show the frames it wrote into
// shared memory: pixmaps over that memory and the RENDER extension to scale them into a
// window. Main thread only, once the run makes its frames.
class ServerPictures : public std::enable_shared_from_this<ServerPictures> {
public:
    // None where the server cannot (no pixmaps in shared memory, no RENDER 0.6 with transforms
    // and filters, or no format for 24-bit pictures).
    static std::shared_ptr<ServerPictures> open(xcb_connection_t* c, std::uint32_t root, int depth);

    xcb_connection_t* connection() const { return c_; }
    // A picture of `width` × `height` pixels over that shared-memory segment, scaled
    // bilinearly wherever it is shown; none where the server refuses.
    std::shared_ptr<FrameShowing> picture(std::uint32_t segment, int width, int height);
    // The picture format of that window; none where it is gone.
    std::optional<xcb_render_pictformat_t> formatOf(std::uint32_t window);

private:
    ServerPictures(xcb_connection_t* c, std::uint32_t root, int depth) : c_(c), root_(root), depth_(depth) { }

    xcb_connection_t* c_;
    std::uint32_t root_;
    int depth_;
    xcb_render_pictformat_t frameFormat_ = 0;
    std::map<xcb_visualid_t, xcb_render_pictformat_t> visualFormats_;
    std::map<std::uint32_t, xcb_render_pictformat_t> windowFormats_;
};

} // namespace vantile::platform::x11

#pragma once

#include "platform/frame_showing.h"

#include <xcb/render.h>
#include <xcb/xcb.h>

#include <memory>

namespace vantile::platform::x11 {

class ServerPictures;

// One frame buffer as the server sees it: a pixmap over the shared memory the server writes
// the frame into, and a picture of it to draw from. Gone with the run's connection.
class ServerPicture final : public FrameShowing {
public:
    ServerPicture(std::weak_ptr<ServerPictures> pictures, xcb_pixmap_t pixmap, xcb_render_picture_t picture)
        : pictures_(std::move(pictures)), pixmap_(pixmap), picture_(picture)
    {
    }
    ~ServerPicture() override;
    ServerPicture(const ServerPicture&) = delete;
    ServerPicture& operator=(const ServerPicture&) = delete;

    bool show(const FrameShowRequest& request) override;

private:
    std::weak_ptr<ServerPictures> pictures_;
    xcb_pixmap_t pixmap_;
    xcb_render_picture_t picture_;
};

} // namespace vantile::platform::x11

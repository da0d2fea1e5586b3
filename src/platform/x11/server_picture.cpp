/*
 * Draws one shared-memory frame into a window through RENDER, and frees its picture and pixmap
 * when destroyed. Both reach the connection only through the weak ServerPictures owner, so once
 * that owner is gone nothing is freed and show returns false. show clips to the requested parts,
 * fills them black, then composites the transformed frame over them and flushes.
 */
#include "platform/x11/server_picture.h"

#include "platform/x11/server_pictures.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace vantile::platform::x11 {

ServerPicture::~ServerPicture()
{
    // The picture is freed before the pixmap it was made from, and the flush sends both requests
    // at once.
    if (const auto pictures = pictures_.lock()) {
        xcb_connection_t* c = pictures->connection();
        xcb_render_free_picture(c, picture_);
        xcb_free_pixmap(c, pixmap_);
        xcb_flush(c);
    }
}

bool ServerPicture::show(const FrameShowRequest& request)
{
    const auto pictures = pictures_.lock();
    if (!pictures)
        return false;
    xcb_connection_t* c = pictures->connection();
    if (xcb_connection_has_error(c))
        return false;
    std::vector<xcb_rectangle_t> rects;
    // The box starts inverted so the first kept part sets it. Each part is rounded outward to
    // whole pixels and clamped to 16-bit X ranges. For example, x 10.4 with width 5.2 gives left
    // 10 and right 16. Empty parts are skipped.
    int x0 = 32767, y0 = 32767, x1 = -32768, y1 = -32768;
    for (const Rect& part : request.parts) {
        const int left = std::clamp(int(std::floor(part.x)), -32768, 32767);
        const int top = std::clamp(int(std::floor(part.y)), -32768, 32767);
        const int right = std::clamp(int(std::ceil(part.x + part.width)), left, left + 65535);
        const int bottom = std::clamp(int(std::ceil(part.y + part.height)), top, top + 65535);
        if (right <= left || bottom <= top)
            continue;
        rects.push_back({std::int16_t(left), std::int16_t(top), std::uint16_t(right - left), std::uint16_t(bottom - top)});
        x0 = std::min(x0, left);
        y0 = std::min(y0, top);
        x1 = std::max(x1, right);
        y1 = std::max(y1, bottom);
    }
    // Nothing to draw counts as shown; only a broken connection or an unknown window format fails.
    if (rects.empty())
        return true;
    const std::optional<xcb_render_pictformat_t> format = pictures->formatOf(std::uint32_t(request.window));
    if (!format)
        return false;
    // RENDER's 16.16 fixed point, clamped so the product fits; 1.5 becomes 98304.
    const auto fixed = [](double v) { return xcb_render_fixed_t(std::lround(std::clamp(v, -32767.0, 32767.0) * 65536.0)); };
    const xcb_render_transform_t transform{fixed(request.m11), fixed(request.m21), fixed(request.dx),
                                           fixed(request.m12), fixed(request.m22), fixed(request.dy),
                                           0,                  0,                  fixed(1)};
    xcb_render_set_picture_transform(c, picture_, transform);
    const xcb_render_picture_t into = xcb_generate_id(c);
    xcb_render_create_picture(c, into, std::uint32_t(request.window), *format, 0, nullptr);
    xcb_render_set_picture_clip_rectangles(c, into, 0, 0, std::uint32_t(rects.size()), rects.data());
    // Black first, then the picture over it: black where it does not reach, and its edges
    // fade into black.
    const xcb_render_color_t black{0, 0, 0, 0xffff};
    xcb_render_fill_rectangles(c, XCB_RENDER_PICT_OP_SRC, into, black, std::uint32_t(rects.size()), rects.data());
    // The composite spans only the union box; the clip set on the destination keeps it to the
    // parts themselves.
    xcb_render_composite(c, XCB_RENDER_PICT_OP_OVER, picture_, XCB_NONE, into, std::int16_t(x0), std::int16_t(y0), 0, 0,
                         std::int16_t(x0), std::int16_t(y0), std::uint16_t(x1 - x0), std::uint16_t(y1 - y0));
    xcb_render_free_picture(c, into);
    xcb_flush(c);
    return true;
}

} // namespace vantile::platform::x11

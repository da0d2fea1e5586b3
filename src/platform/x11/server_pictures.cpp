/*
 * Sets up and holds the RENDER state a run needs to show frames from shared memory. open checks
 * that SHM and RENDER can do it, finds the frame's picture format and maps each visual to its
 * format. picture wraps a server segment as a filtered picture, and formatOf answers a window's
 * format, mostly from a small cache.
 */
#include "platform/x11/server_pictures.h"

#include "platform/x11/server_picture.h"
#include "platform/x11/xcb_support.h"

#include <xcb/shm.h>

namespace vantile::platform::x11 {

std::shared_ptr<ServerPictures> ServerPictures::open(xcb_connection_t* c, std::uint32_t root, int depth)
{
    const xcb_query_extension_reply_t* shm = xcb_get_extension_data(c, &xcb_shm_id);
    const xcb_query_extension_reply_t* render = xcb_get_extension_data(c, &xcb_render_id);
    if (!shm || !shm->present || !render || !render->present)
        return nullptr;
    Reply<xcb_shm_query_version_reply_t> shmVersion(xcb_shm_query_version_reply(c, xcb_shm_query_version(c), nullptr));
    // picture builds on shared pixmaps in Z-pixmap layout, so a server without them gets no
    // ServerPictures.
    if (!shmVersion || !shmVersion->shared_pixmaps || shmVersion->pixmap_format != XCB_IMAGE_FORMAT_Z_PIXMAP)
        return nullptr;
    // Transforms and filters came with 0.6.
    Reply<xcb_render_query_version_reply_t> version(
        xcb_render_query_version_reply(c, xcb_render_query_version(c, 0, 11), nullptr));
    // Version 0.11 is asked for, and any reported version from 0.6 on is accepted.
    if (!version || (version->major_version == 0 && version->minor_version < 6))
        return nullptr;
    Reply<xcb_render_query_pict_formats_reply_t> formats(
        xcb_render_query_pict_formats_reply(c, xcb_render_query_pict_formats(c), nullptr));
    if (!formats)
        return nullptr;
    std::shared_ptr<ServerPictures> pictures(new ServerPictures(c, root, depth));
    for (auto f = xcb_render_query_pict_formats_formats_iterator(formats.get()); f.rem; xcb_render_pictforminfo_next(&f)) {
        const xcb_render_directformat_t& d = f.data->direct;
        // The frame format is a direct one of the given depth, with 8-bit red, green and blue at
        // bits 16, 8 and 0 and no alpha; if several match, the last one wins.
        if (f.data->type == XCB_RENDER_PICT_TYPE_DIRECT && f.data->depth == depth && d.red_shift == 16 && d.red_mask == 0xff
            && d.green_shift == 8 && d.green_mask == 0xff && d.blue_shift == 0 && d.blue_mask == 0xff && d.alpha_mask == 0)
            pictures->frameFormat_ = f.data->id;
    }
    // Every visual of every screen and depth is recorded, so formatOf needs one request per window
    // at most.
    for (auto s = xcb_render_query_pict_formats_screens_iterator(formats.get()); s.rem; xcb_render_pictscreen_next(&s))
        for (auto d = xcb_render_pictscreen_depths_iterator(s.data); d.rem; xcb_render_pictdepth_next(&d))
            for (auto v = xcb_render_pictdepth_visuals_iterator(d.data); v.rem; xcb_render_pictvisual_next(&v))
                pictures->visualFormats_[v.data->visual] = v.data->format;
    if (!pictures->frameFormat_)
        return nullptr;
    return pictures;
}

std::shared_ptr<FrameShowing> ServerPictures::picture(std::uint32_t segment, int width, int height)
{
    // Sizes must be 1 to 32767; otherwise, or on a broken connection, no picture is made.
    if (xcb_connection_has_error(c_) || width <= 0 || height <= 0 || width > 32767 || height > 32767)
        return nullptr;
    const xcb_pixmap_t pixmap = xcb_generate_id(c_);
    xcb_shm_create_pixmap(c_, pixmap, root_, std::uint16_t(width), std::uint16_t(height), std::uint8_t(depth_), segment, 0);
    const xcb_render_picture_t picture = xcb_generate_id(c_);
    xcb_render_create_picture(c_, picture, pixmap, frameFormat_, 0, nullptr);
    static constexpr char kBilinear[] = "bilinear";
    // Bilinear filtering smooths the frame when show scales it with a transform.
    xcb_render_set_picture_filter(c_, picture, sizeof kBilinear - 1, kBilinear, 0, nullptr);
    return std::make_shared<ServerPicture>(weak_from_this(), pixmap, picture);
}

std::optional<xcb_render_pictformat_t> ServerPictures::formatOf(std::uint32_t window)
{
    // A cached window is answered without a round trip; otherwise one attributes request finds its
    // visual, and an unknown window or visual gives none.
    if (const auto known = windowFormats_.find(window); known != windowFormats_.end())
        return known->second;
    Reply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(c_, xcb_get_window_attributes(c_, window), nullptr));
    if (!attributes)
        return std::nullopt;
    const auto format = visualFormats_.find(attributes->visual);
    if (format == visualFormats_.end())
        return std::nullopt;
    // Windows come and go with their views; a few are remembered.
    if (windowFormats_.size() >= 16)
        windowFormats_.clear();
    // Once the cache holds 16 windows it is emptied whole before the new one is stored.
    windowFormats_[window] = format->second;
    return format->second;
}

} // namespace vantile::platform::x11

#pragma once

#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <cstddef>
#include <cstdint>

namespace vantile::platform::x11 {

// An image of a part of the root window in memory shared with the server.
class SharedImage {
public:
    explicit SharedImage(xcb_connection_t* c) : c_(c) { }
    ~SharedImage() { release(); }
    SharedImage(const SharedImage&) = delete;
    SharedImage& operator=(const SharedImage&) = delete;

    // Room for `bytes`; false when the server does not take the memory.
    bool reserve(std::size_t bytes);
    void release();

    std::uint32_t segment() const { return segment_; }
    const std::uint32_t* pixels() const { return static_cast<const std::uint32_t*>(address_); }

    // The pixels of an image asked for at `offset` into the memory; none when the server did
    // not answer with them.
    const std::uint32_t* answer(xcb_shm_get_image_cookie_t asked, std::size_t offset, std::size_t bytes,
                                xcb_generic_error_t** error);

private:
    xcb_connection_t* c_;
    std::uint32_t segment_ = 0;
    void* address_ = nullptr;
    std::size_t size_ = 0;
};

} // namespace vantile::platform::x11

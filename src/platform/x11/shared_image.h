#pragma once

#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace vantile::platform::x11 {

// An image of a part of the root window in memory shared with the server. The memory stays
// mapped after a release for as long as someone holds it (`memory`), so that a frame the
// server wrote there can still be shown when the capture has moved on or ended.
class SharedImage {
public:
    // `writable`: this process draws into the memory too.
    explicit SharedImage(xcb_connection_t* c, bool writable = false) : c_(c), writable_(writable) { }
    ~SharedImage() { release(); }
    SharedImage(const SharedImage&) = delete;
    SharedImage& operator=(const SharedImage&) = delete;

    // Room for `bytes`; false when the server does not take the memory.
    bool reserve(std::size_t bytes);
    // The server lets go of the memory.
    void release();

    std::uint32_t segment() const { return segment_; }
    const std::uint32_t* pixels() const { return address_; }
    // Only where writable.
    std::uint32_t* writablePixels() const { return writable_ ? address_ : nullptr; }
    // Keeps the memory mapped while held.
    std::shared_ptr<const void> memory() const { return mapping_; }

    // The pixels of an image asked for at `offset` into the memory; none when the server did
    // not answer with them.
    const std::uint32_t* answer(xcb_shm_get_image_cookie_t asked, std::size_t offset, std::size_t bytes,
                                xcb_generic_error_t** error);

private:
    xcb_connection_t* c_;
    const bool writable_;
    std::uint32_t segment_ = 0;
    std::shared_ptr<void> mapping_;
    std::uint32_t* address_ = nullptr;
    std::size_t size_ = 0;
};

} // namespace vantile::platform::x11

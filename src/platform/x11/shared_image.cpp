#include "platform/x11/shared_image.h"

#include "platform/x11/xcb_support.h"

#include <sys/ipc.h>
#include <sys/mman.h>
#include <sys/shm.h>

#include <cstdlib>

namespace vantile::platform::x11 {

bool SharedImage::reserve(std::size_t bytes)
{
    if (address_ && size_ >= bytes)
        return true;
    release();
    const int id = ::shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (id < 0)
        return false;
    void* address = ::shmat(id, nullptr, writable_ ? 0 : SHM_RDONLY);
    if (address == reinterpret_cast<void*>(-1)) {
        ::shmctl(id, IPC_RMID, nullptr);
        return false;
    }
    std::shared_ptr<void> mapping(address, [](void* a) { ::shmdt(a); });
#ifdef MADV_POPULATE_READ
    // All of it at once: page by page, as the picture first reaches each part of it, costs a
    // fault a page for a long while. Older kernels decline, and pages come as they did.
    ::madvise(address, bytes, writable_ ? MADV_POPULATE_WRITE : MADV_POPULATE_READ);
#endif
    const std::uint32_t segment = xcb_generate_id(c_);
    xcb_generic_error_t* error = xcb_request_check(c_, xcb_shm_attach_checked(c_, segment, std::uint32_t(id), 0));
    // From now on the segment lasts only as long as the two sides hold it, whatever
    // becomes of this process.
    ::shmctl(id, IPC_RMID, nullptr);
    if (error || xcb_connection_has_error(c_)) {
        std::free(error);
        return false;
    }
    segment_ = segment;
    mapping_ = std::move(mapping);
    address_ = static_cast<std::uint32_t*>(address);
    size_ = bytes;
    return true;
}

void SharedImage::release()
{
    if (!address_)
        return;
    xcb_shm_detach(c_, segment_);
    xcb_flush(c_);
    mapping_.reset();
    address_ = nullptr;
    size_ = 0;
}

const std::uint32_t* SharedImage::answer(xcb_shm_get_image_cookie_t asked, std::size_t offset, std::size_t bytes,
                                         xcb_generic_error_t** error)
{
    Reply<xcb_shm_get_image_reply_t> reply(xcb_shm_get_image_reply(c_, asked, error));
    if (!reply || reply->size < bytes || offset + bytes > size_)
        return nullptr;
    return reinterpret_cast<const std::uint32_t*>(reinterpret_cast<const char*>(address_) + offset);
}

} // namespace vantile::platform::x11

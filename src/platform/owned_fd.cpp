#include "platform/local_process.h"

#include <cerrno>
#include <unistd.h>
#include <utility>

namespace vantile::platform {

OwnedFd& OwnedFd::operator=(OwnedFd&& other) noexcept
{
    if (this != &other) {
        reset();
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

void OwnedFd::reset()
{
    if (fd_ >= 0)
        ::close(std::exchange(fd_, -1));
}

int OwnedFd::close()
{
    if (fd_ < 0)
        return 0;
    // Linux releases the descriptor even when close reports an error; never close it twice.
    return ::close(std::exchange(fd_, -1)) == 0 ? 0 : errno;
}

} // namespace vantile::platform

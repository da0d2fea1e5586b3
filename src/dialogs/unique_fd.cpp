/*
 * Implements the descriptor owner's teardown. Every close path first takes the descriptor out
 * through release, which leaves -1 behind, so a later reset or destructor finds nothing to close.
 */
#include "dialogs/unique_fd.h"

#include <cerrno>
#include <system_error>

#include <unistd.h>

namespace vantile {

UniqueFd::~UniqueFd()
{
    reset();
}

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept
{
    // Without this check a self-move would close the descriptor and then keep only -1.
    if (this != &other) {
        reset();
        fd_ = other.release();
    }
    return *this;
}

int UniqueFd::release() noexcept
{
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

void UniqueFd::reset() noexcept
{
    if (fd_ >= 0)
        ::close(release());
}

void UniqueFd::closeChecked()
{
    if (fd_ < 0)
        return;
    if (::close(release()) != 0)
        throw std::system_error(errno, std::generic_category());
}

} // namespace vantile

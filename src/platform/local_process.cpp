/*
 * Helpers for one-byte messages over a local socket pair: makeSocketPair creates both ends,
 * sendByte writes a byte and receiveByte waits for and reads one, each repeating a call a signal
 * interrupted.
 */
#include "platform/local_process.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vantile::platform {
namespace {

using Clock = std::chrono::steady_clock;

// Rounds down and clamps to 0..INT_MAX, so 0.9 ms left gives 0 and poll only checks readiness.
int millisLeft(Clock::time_point deadline)
{
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left <= 0 ? 0 : int(std::min<long long>(left, INT_MAX));
}

} // namespace

bool makeSocketPair(OwnedFd& first, OwnedFd& second)
{
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
        return false;
    first = OwnedFd(fds[0]);
    second = OwnedFd(fds[1]);
    return true;
}

bool sendByte(int fd, std::uint8_t byte)
{
    for (;;) {
        ssize_t n = ::send(fd, &byte, 1, MSG_NOSIGNAL);
        if (n == 1)
            return true;
        if (n < 0 && errno == EINTR)
            continue;
        return false;
    }
}

std::optional<std::uint8_t> receiveByte(int fd, int timeoutMs)
{
    // A negative timeout counts as 0; the deadline is fixed once, so retries after EINTR wait only
    // the time left.
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        int ready = ::poll(&p, 1, millisLeft(deadline));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return std::nullopt;
        break;
    }
    std::uint8_t byte = 0;
    for (;;) {
        ssize_t n = ::read(fd, &byte, 1);
        if (n < 0 && errno == EINTR)
            continue;
        // End of file reads 0 bytes and so gives none.
        if (n != 1)
            return std::nullopt;
        return byte;
    }
}

} // namespace vantile::platform

#include "platform/guardian_channel.h"

#include "platform/guardian_core.h"

#include <cerrno>
#include <sys/socket.h>
#include <vector>

namespace vantile::platform {
namespace {

// A guardian that does not reach its server within this time is not had.
constexpr int kReadyMs = 10000;
constexpr int kAnswerMs = 5000;

bool sendAll(int fd, const std::string& text)
{
    std::size_t sent = 0;
    while (sent < text.size()) {
        ssize_t n = ::send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        sent += std::size_t(n);
    }
    return true;
}

} // namespace

GuardianChannel::~GuardianChannel()
{
    // The end of the socket tells the guardian to restore; it is reaped once it has.
    socket_.reset();
}

bool GuardianChannel::start()
{
    if (socket_)
        return true;
    if (lost_)
        return false;
    const std::optional<std::string> executable = ownExecutable();
    if (!executable)
        return false;
    OwnedFd mine, theirs;
    if (!makeSocketPair(mine, theirs))
        return false;
    try {
        child_ = std::make_unique<ChildProcess>(*executable, std::vector<std::string>{*executable, flag_, server_},
                                                theirs.get());
    } catch (...) {
        return false;
    }
    theirs.reset();
    if (receiveByte(mine.get(), kReadyMs) != std::uint8_t(guardian::kReady)) {
        // Closing our end ends it, should it come up after all.
        child_.reset();
        return false;
    }
    socket_ = std::move(mine);
    return true;
}

std::optional<char> GuardianChannel::ask(const char* verb, std::uint32_t id)
{
    const std::string line = std::string(verb) + " " + std::to_string(id) + "\n";
    if (!sendAll(socket_.get(), line))
        return std::nullopt;
    const std::optional<std::uint8_t> reply = receiveByte(socket_.get(), kAnswerMs);
    if (!reply)
        return std::nullopt;
    return char(*reply);
}

void GuardianChannel::lose(bool holding)
{
    socket_.reset();
    child_.reset();
    if (holding)
        lost_ = true;
}

} // namespace vantile::platform

#include "platform/local_process.h"

#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace vantile::platform {
namespace {

std::mutex executableMutex;
std::optional<std::optional<std::string>> executableOverride;

using Clock = std::chrono::steady_clock;

int millisLeft(Clock::time_point deadline)
{
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left <= 0 ? 0 : int(std::min<long long>(left, INT_MAX));
}

} // namespace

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

std::optional<std::string> ownExecutable()
{
    {
        std::lock_guard guard(executableMutex);
        if (executableOverride)
            return *executableOverride;
    }
    std::string path(PATH_MAX, '\0');
    ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size());
    if (n <= 0 || std::size_t(n) >= path.size())
        return std::nullopt;
    path.resize(std::size_t(n));
    return path;
}

ScopedExecutable::ScopedExecutable(std::optional<std::string> path)
{
    std::lock_guard guard(executableMutex);
    previous_ = std::exchange(executableOverride, std::optional<std::optional<std::string>>(std::move(path)));
}

ScopedExecutable::~ScopedExecutable()
{
    std::lock_guard guard(executableMutex);
    executableOverride = std::move(previous_);
}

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
        if (n != 1)
            return std::nullopt;
        return byte;
    }
}

ChildProcess::ChildProcess(const std::string& path, const std::vector<std::string>& args, int input)
{
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    posix_spawn_file_actions_adddup2(&actions, input, STDIN_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    // Nothing else of ours, even what was opened without close-on-exec.
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    int error = ::posix_spawn(&pid_, path.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0)
        throw std::system_error(error, std::generic_category());
}

ChildProcess::~ChildProcess()
{
    if (running()) {
        // It may still be finishing its own work; only collect it once it has ended.
        pid_t pid = pid_;
        std::thread([pid] {
            int status = 0;
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
        }).detach();
    }
}

bool ChildProcess::running()
{
    if (reaped_)
        return false;
    int status = 0;
    pid_t r;
    while ((r = ::waitpid(pid_, &status, WNOHANG)) < 0 && errno == EINTR) { }
    if (r == 0)
        return true;
    // Ended (r == pid) or not ours to wait for any more (ECHILD): either way it is gone.
    reaped_ = true;
    return false;
}

void ChildProcess::terminate()
{
    if (running())
        ::kill(pid_, SIGTERM);
}

bool ChildProcess::waitForExit(int timeoutMs)
{
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
    while (running()) {
        if (Clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

} // namespace vantile::platform

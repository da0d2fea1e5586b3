#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace vantile::platform {

// Linux process and socket utilities for a helper process that talks over a socket pair.

// Owns a file descriptor and closes it once.
class OwnedFd {
public:
    OwnedFd() = default;
    explicit OwnedFd(int fd) : fd_(fd) { }
    ~OwnedFd() { reset(); }
    OwnedFd(OwnedFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) { }
    OwnedFd& operator=(OwnedFd&& other) noexcept;
    OwnedFd(const OwnedFd&) = delete;
    OwnedFd& operator=(const OwnedFd&) = delete;

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    void reset();
    // Closes now and reports the error; the descriptor is gone either way.
    int close();

private:
    int fd_ = -1;
};

// The path of this program's own executable, from /proc/self/exe; none when it is unknown.
std::optional<std::string> ownExecutable();

// Tests: makes ownExecutable() answer the given path (or none) while it lives.
class ScopedExecutable {
public:
    explicit ScopedExecutable(std::optional<std::string> path);
    ~ScopedExecutable();
    ScopedExecutable(const ScopedExecutable&) = delete;
    ScopedExecutable& operator=(const ScopedExecutable&) = delete;

private:
    std::optional<std::optional<std::string>> previous_;
};

// A local stream socket pair; both ends are close-on-exec, so neither leaks into another
// program. Answers false (errno set) when it cannot be made.
bool makeSocketPair(OwnedFd& first, OwnedFd& second);

// Writes one byte without raising SIGPIPE when the peer is gone; true when the byte was written.
bool sendByte(int fd, std::uint8_t byte);
// Waits until fd is readable for at most timeoutMs (a signal does not cut the wait short: it
// goes on with the time left), then reads one byte. None on time-out, error or end of file.
std::optional<std::uint8_t> receiveByte(int fd, int timeoutMs);

// A child process started in a session of its own, so that signals meant for the terminal or
// process group of its parent do not reach it. It is reaped, never killed, when the object goes.
class ChildProcess {
public:
    // Starts `path` with `args` (argv[0] is the path), `input` as its standard input, the null
    // device as standard output and error, and no other descriptor. Throws std::system_error when it cannot start.
    ChildProcess(const std::string& path, const std::vector<std::string>& args, int input);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return pid_; }
    // Whether it still runs; reaps it once it has ended.
    bool running();
    // Asks it to end (SIGTERM) when it still runs.
    void terminate();
    // Waits up to timeoutMs for it to end; true when it has.
    bool waitForExit(int timeoutMs);

private:
    pid_t pid_ = -1;
    bool reaped_ = false;
};

} // namespace vantile::platform

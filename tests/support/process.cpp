/*
 * Runs the program at VANTILE_EXE as a child process, with the given arguments and with the given
 * environment entries set over the inherited ones. Its standard output and error are gathered
 * through two pipes until both close. The child is then reaped, and its exit status is returned
 * with the captured text.
 */
#include "support/process.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace vantile::test {

RunResult runVantile(const std::vector<std::string>& args, const std::map<std::string, std::string>& env)
{
    // The pipes are close-on-exec, so the executed program holds only the copies made by dup2 at
    // descriptors 1 and 2, which do not carry the flag. Each pipe then closes as soon as the child
    // exits.
    int out[2], err[2];
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe");
    pid_t pid = ::fork();
    if (pid < 0)
        throw std::runtime_error("fork");
    if (pid == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::dup2(err[1], STDERR_FILENO);
        for (const auto& [key, value] : env)
            ::setenv(key.c_str(), value.c_str(), 1);
        std::vector<char*> argv{const_cast<char*>(VANTILE_EXE)};
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(VANTILE_EXE, argv.data());
        ::_exit(127);
    }
    ::close(out[1]);
    ::close(err[1]);
    RunResult result;
    // Both pipes are polled together, so a child that fills one pipe while the other stays quiet
    // keeps running. Reading one pipe to its end first could block both processes.
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    int open = 2;
    while (open > 0) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            char buffer[4096];
            // A read of 0 means the child's end has closed. Any failure other than EINTR also
            // retires that pipe. `open` counts down to 0 to end the loop.
            ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, std::size_t(n));
            } else if (n == 0 || errno != EINTR) {
                ::close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
    // A child ended by a signal gives -1. An execv failure shows as a normal exit with status 127,
    // from the `_exit` in the child.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

} // namespace vantile::test

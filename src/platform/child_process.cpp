/*
 * Starts a program with posix_spawn in a new session, its standard input taken from a given
 * descriptor and its output and errors discarded, then tracks it by process id. running() polls
 * waitpid without blocking and latches reaped_ once the child is collected, and terminate() and
 * waitForExit() are built on it. A child still running at destruction is handed to a detached
 * thread that waits for it, so it is collected when it exits.
 */
#include "platform/local_process.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>

// Passed to posix_spawn so that the child inherits this process's environment.
extern char** environ;

namespace vantile::platform {
namespace {

using Clock = std::chrono::steady_clock;

} // namespace

ChildProcess::ChildProcess(const std::string& path, const std::vector<std::string>& args, int input)
{
    // argv points into the strings of args; argv[0] is the name the child sees, while path is the
    // file that is executed.
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    // The dup2 happens in the child; input itself is then closed by closefrom when it is above 2.
    posix_spawn_file_actions_adddup2(&actions, input, STDIN_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    // Nothing else of ours, even what was opened without close-on-exec.
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    // A new session detaches the child from this process's controlling terminal and process group.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    int error = ::posix_spawn(&pid_, path.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns the error number instead of setting errno, so its result becomes the
    // error code.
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
            // Retried on EINTR; blocking is acceptable here because it runs on its own thread.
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
    // WNOHANG makes the call answer 0 at once while the child is still running; EINTR is retried.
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
    // A negative timeout is treated as 0, which still allows one check through running() before
    // returning.
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
    while (running()) {
        if (Clock::now() >= deadline)
            return false;
        // Polls every 5 ms until the child has ended or the deadline passes.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

} // namespace vantile::platform

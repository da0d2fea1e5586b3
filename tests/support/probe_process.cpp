/*
 * Runs a child with pipes to its standard input and output and talks to it in lines. The
 * constructor lays the given entries over this process's environment and starts the program with
 * posix_spawn. apply() and send() write one line each, and line() reads one reply within 20 s.
 * end() or the destructor then reaps the child. If a pipe cannot be made, the constructor returns
 * before starting anything. eventually() polls a condition every 100 ms until it holds or a time
 * limit passes.
 */
#include "support/probe_process.h"

#include <chrono>
#include <csignal>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace vantile::test {

ProbeProcess::ProbeProcess(const std::vector<std::string>& args, const std::map<std::string, std::string>& env)
{
    std::vector<std::string> entries;
    // An inherited entry is dropped when its name, the text before the first '=', is among the
    // given ones. Those are appended afterwards, so they override.
    for (char** e = environ; *e; ++e) {
        const std::string text = *e;
        if (!env.contains(text.substr(0, text.find('='))))
            entries.push_back(text);
    }
    for (const auto& [name, value] : env)
        entries.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (std::string& e : entries)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0)
        return;
    if (::pipe2(out, O_CLOEXEC) != 0) {
        ::close(in[0]);
        ::close(in[1]);
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    // posix_spawn does not search PATH, so argv[0] must name the program's path.
    if (::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
        pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    // All four descriptors are close-on-exec, so the child keeps only its dup2 copies, while the
    // parent keeps the write end of the input and the read end of the output.
    input_ = in[1];
    output_ = out[0];
}

ProbeProcess::~ProbeProcess()
{
    closeInput();
    if (output_ >= 0)
        ::close(output_);
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
}

// Reads one byte at a time, so nothing past the newline is taken. What was read so far is returned
// at the deadline, on end-of-file or on error.
std::string ProbeProcess::line()
{
    std::string text;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    char c = 0;
    while (output_ >= 0 && std::chrono::steady_clock::now() < deadline) {
        pollfd p{output_, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0)
            continue;
        if (::read(output_, &c, 1) != 1 || c == '\n')
            break;
        text.push_back(c);
    }
    return text;
}

std::string ProbeProcess::apply(const std::string& edits)
{
    const std::string text = edits + "\n";
    // A failed or short write gives "not sent" instead of waiting for a reply.
    if (input_ < 0 || ::write(input_, text.data(), text.size()) != ssize_t(text.size()))
        return "not sent";
    return line();
}

bool ProbeProcess::send(const std::string& text)
{
    const std::string line = text + "\n";
    return input_ >= 0 && ::write(input_, line.data(), line.size()) == ssize_t(line.size());
}

void ProbeProcess::closeInput()
{
    if (input_ >= 0)
        ::close(std::exchange(input_, -1));
}

// Without `kill`, the input is closed so a child that reads until end of input can finish by
// itself. The raw waitpid status is returned, or -1 when the child was already reaped or never
// started.
int ProbeProcess::end(bool kill)
{
    if (pid_ <= 0)
        return -1;
    if (kill)
        ::kill(pid_, SIGKILL);
    else
        closeInput();
    int status = 0;
    ::waitpid(std::exchange(pid_, -1), &status, 0);
    return status;
}

bool eventually(const std::function<bool()>& done, std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // The condition is checked before the deadline, so one that already holds returns at once. A
    // limit of 250 ms checks at about 0, 100, 200 and 300 ms and then gives false.
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return true;
}

} // namespace vantile::test

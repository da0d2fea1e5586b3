#include "support/dummy_x_server.h"

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vantile::test {
namespace {

std::string lastLines(const std::string& path, std::size_t count)
{
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        if (line.find("(EE)") != std::string::npos)
            lines.push_back(line);
    std::string text;
    for (std::size_t i = lines.size() > count ? lines.size() - count : 0; i < lines.size(); ++i)
        text += "\n" + lines[i];
    return text;
}

} // namespace

std::unique_ptr<DummyXServer> DummyXServer::start(std::string* why)
{
    std::string xorg;
    for (const char* candidate : {"/usr/lib/xorg/Xorg", "/usr/libexec/Xorg", "/usr/bin/Xorg"})
        if (::access(candidate, X_OK) == 0) {
            xorg = candidate;
            break;
        }
    const std::string driver = "/usr/lib/xorg/modules/drivers/dummy_drv.so";
    if (xorg.empty() || ::access(driver.c_str(), R_OK) != 0) {
        *why = "needs Xorg with the dummy video driver (xserver-xorg-core, xserver-xorg-video-dummy)";
        return nullptr;
    }
    std::unique_ptr<DummyXServer> server(new DummyXServer);
    char pattern[] = "/tmp/vantile-xorg-XXXXXX";
    if (!::mkdtemp(pattern)) {
        *why = "cannot make a temporary folder";
        return nullptr;
    }
    server->directory_ = pattern;
    const std::string log = server->directory_ + "/Xorg.log";
    const std::string config = std::string(VANTILE_SOURCE_DIR) + "/tests/support/xorg-dummy.conf";
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        *why = "cannot make a pipe";
        return nullptr;
    }
    const std::string fdText = std::to_string(pipeFds[1]);
    std::vector<std::string> args = {xorg, "-config", config, "-noreset", "-nolisten", "tcp", "-nolisten", "unix",
                                     "-novtswitch", "-keeptty", "-logfile", log, "-displayfd", fdText};
    const pid_t parent = ::getpid();
    pid_t pid = ::fork();
    if (pid == 0) {
        // The server ends with the test program, also when that is killed or aborts: the
        // kernel sends it SIGTERM (kept across exec) once the forking process is gone.
        if (::prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || ::getppid() != parent)
            ::_exit(127);
        ::fcntl(pipeFds[1], F_SETFD, 0);
        int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(null, 2);
        ::setsid();
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    server->pid_ = pid;
    std::string number;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd p{pipeFds[0], POLLIN, 0};
        if (::poll(&p, 1, 100) > 0) {
            char buffer[32];
            ssize_t n = ::read(pipeFds[0], buffer, sizeof buffer);
            if (n <= 0)
                break;
            number.append(buffer, std::size_t(n));
            if (number.find('\n') != std::string::npos)
                break;
        }
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            server->pid_ = -1;
            break;
        }
    }
    ::close(pipeFds[0]);
    while (!number.empty() && (number.back() == '\n' || number.back() == ' '))
        number.pop_back();
    if (number.empty()) {
        *why = "Xorg with the dummy driver did not start" + lastLines(log, 3);
        return nullptr;
    }
    server->display_ = ":" + number;
    return server;
}

DummyXServer::~DummyXServer()
{
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        int status = 0;
        for (int i = 0; i < 100 && ::waitpid(pid_, &status, WNOHANG) == 0; ++i)
            ::usleep(20000);
        if (::waitpid(pid_, &status, WNOHANG) == 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
        }
    }
    if (!directory_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(directory_, ignored);
    }
}

bool DummyXServer::run(const std::string& command, std::string* out) const
{
    const std::string line = "export DISPLAY=" + display_ + "; " + command;
    FILE* pipe = ::popen(line.c_str(), "r");
    if (!pipe)
        return false;
    std::string text;
    std::array<char, 4096> buffer;
    while (std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe))
        text.append(buffer.data(), n);
    const int status = ::pclose(pipe);
    if (out)
        *out = text;
    return status == 0;
}

} // namespace vantile::test

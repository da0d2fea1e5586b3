/*
 * Starts a private Xorg with the dummy video driver as a child process and tears it down again,
 * for tests that need a real X display. start() finds an Xorg binary, forks and execs it with
 * -displayfd pointing at a pipe, and reads the display number the server writes there, giving up
 * after 20 seconds or when the child exits. The destructor signals the child and removes the
 * temporary folder that holds the log. run() and showOutputs() drive shell commands such as xrandr
 * against that display. ServerEnvironment sets DISPLAY and related variables for the whole process
 * and restores them when it goes.
 */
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

// Keeps only the lines that contain (EE) and returns the last `count` of them, each after a
// newline, so the text can be appended straight to a reason. A missing log gives an empty text.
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
    // Tried in order; the first path this process may execute is used.
    for (const char* candidate : {"/usr/lib/xorg/Xorg", "/usr/libexec/Xorg", "/usr/bin/Xorg"})
        if (::access(candidate, X_OK) == 0) {
            xorg = candidate;
            break;
        }
    const std::string driver = "/usr/lib/xorg/modules/drivers/dummy_drv.so";
    // Checked before any fork, so a missing package becomes a skip reason rather than a launch
    // that fails later.
    if (xorg.empty() || ::access(driver.c_str(), R_OK) != 0) {
        *why = "needs Xorg with the dummy video driver (xserver-xorg-core, xserver-xorg-video-dummy)";
        return nullptr;
    }
    std::unique_ptr<DummyXServer> server(new DummyXServer);
    // mkdtemp replaces the X's in place, so the array must be writable, and afterwards it holds
    // the folder name.
    char pattern[] = "/tmp/vantile-xorg-XXXXXX";
    if (!::mkdtemp(pattern)) {
        *why = "cannot make a temporary folder";
        return nullptr;
    }
    // Set before any later step can fail, so every early return below destroys the object and
    // removes the folder; pid_ is still -1 then, so nothing is killed.
    server->directory_ = pattern;
    const std::string log = server->directory_ + "/Xorg.log";
    const std::string config = std::string(VANTILE_SOURCE_DIR) + "/tests/support/xorg-dummy.conf";
    int pipeFds[2];
    // O_CLOEXEC keeps both ends out of any program this process runs. The child clears the flag on
    // the write end only, so Xorg inherits just that descriptor, under the number passed with
    // -displayfd.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        *why = "cannot make a pipe";
        return nullptr;
    }
    const std::string fdText = std::to_string(pipeFds[1]);
    std::vector<std::string> args = {xorg, "-config", config, "-noreset", "-nolisten", "tcp", "-nolisten", "unix",
                                     "-novtswitch", "-keeptty", "-logfile", log, "-displayfd", fdText};
    // Taken before fork so the child can tell whether its parent was already gone before
    // PR_SET_PDEATHSIG took hold.
    const pid_t parent = ::getpid();
    pid_t pid = ::fork();
    if (pid == 0) {
        // The server ends with the test program, also when that is killed or aborts: the
        // kernel sends it SIGTERM (kept across exec) once the forking process is gone.
        if (::prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || ::getppid() != parent)
            ::_exit(127);
        ::fcntl(pipeFds[1], F_SETFD, 0);
        // Xorg's standard streams go to /dev/null; its messages still reach the file given with
        // -logfile.
        int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(null, 2);
        ::setsid();
        // Built in the child from its own copy of the strings; data() gives the non-const char*
        // that execv takes.
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    // Recorded at once, so the destructor ends the child if waiting for the display number fails.
    server->pid_ = pid;
    std::string number;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        // Polling in 100 ms slices lets the loop also notice the child exiting and the deadline
        // passing.
        pollfd p{pipeFds[0], POLLIN, 0};
        if (::poll(&p, 1, 100) > 0) {
            char buffer[32];
            ssize_t n = ::read(pipeFds[0], buffer, sizeof buffer);
            // End of file means no write end is open any more, so no number can follow.
            if (n <= 0)
                break;
            number.append(buffer, std::size_t(n));
            // Xorg ends the number with a newline, and a read may deliver it in pieces, so bytes
            // gather until the newline arrives.
            if (number.find('\n') != std::string::npos)
                break;
        }
        int status = 0;
        // A child that exited is reaped here and forgotten, so the destructor will not signal a
        // pid that may since have been reused.
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            server->pid_ = -1;
            break;
        }
    }
    ::close(pipeFds[0]);
    // Strips the line end: "1\n" becomes "1", and the display becomes ":1".
    while (!number.empty() && (number.back() == '\n' || number.back() == ' '))
        number.pop_back();
    // An empty number covers a timeout, an early exit and a closed pipe alike. Returning destroys
    // the object, which ends a child that is still running.
    if (number.empty()) {
        *why = "Xorg with the dummy driver did not start" + lastLines(log, 3);
        return nullptr;
    }
    server->display_ = ":" + number;
    return server;
}

// Asks with SIGTERM, polls up to 100 times at 20 ms, about 2 s, then sends SIGKILL and waits
// blocking, so no zombie is left behind.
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
        // The error_code overload keeps the destructor from throwing.
        std::filesystem::remove_all(directory_, ignored);
    }
}

// popen runs the line through /bin/sh, so `command` may use shell syntax, and the export covers
// every command in it. All output is read before pclose, whose wait status is 0 only for a normal
// exit with code 0.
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

// The steps run in order: the modes must exist before they are added to outputs, and be added
// before the layout can pick them. The first failing command ends the call. DUMMY3 gets both modes
// even when only three outputs are shown.
bool DummyXServer::showOutputs(int outputs) const
{
    std::string layout = "xrandr --output DUMMY0 --mode 1920x1080 --pos 0x0"
                         " --output DUMMY1 --mode 1280x720_60 --pos 1920x0 --primary"
                         " --output DUMMY2 --mode 1024x768_60 --pos 0x1080";
    if (outputs == 4)
        layout += " --output DUMMY3 --mode 1024x768_60 --pos 1024x1080";
    if (!run("xrandr --newmode 1280x720_60 74.25 1280 1390 1430 1650 720 725 730 750 +hsync +vsync")
        || !run("xrandr --newmode 1024x768_60 65 1024 1048 1184 1344 768 771 777 806 -hsync -vsync"))
        return false;
    for (const char* output : {"DUMMY1", "DUMMY2", "DUMMY3"})
        if (!run(std::string("xrandr --addmode ") + output + " 1280x720_60 && xrandr --addmode " + output
                 + " 1024x768_60"))
            return false;
    return run(layout);
}

// Each variable's former value, or its absence, is saved before it is changed, so the destructor
// can restore it. VANTILE_WORLD is removed for the object's life. The changes hold for the whole
// process and for the programs it starts meanwhile.
ServerEnvironment::ServerEnvironment(const DummyXServer& server)
{
    const std::map<std::string, std::optional<std::string>> wanted = {
        {"VANTILE_PLATFORM", "x11"}, {"DISPLAY", server.display()}, {"VANTILE_WORLD", std::nullopt}};
    for (const auto& [name, value] : wanted) {
        const char* was = std::getenv(name.c_str());
        saved_[name] = was ? std::optional<std::string>(was) : std::nullopt;
        if (value)
            ::setenv(name.c_str(), value->c_str(), 1);
        else
            ::unsetenv(name.c_str());
    }
}

ServerEnvironment::~ServerEnvironment()
{
    for (const auto& [name, value] : saved_) {
        if (value)
            ::setenv(name.c_str(), value->c_str(), 1);
        else
            ::unsetenv(name.c_str());
    }
}

} // namespace vantile::test

/*
 * Starts a private system bus for tests in a fresh temporary folder: a permissive bus
 * configuration is written there, dbus-daemon listens on a socket beside it, and
 * python3-dbusmock's login manager template runs on that address while a helper script sets it up
 * for the given sysfs root and session. Each child gets the bus address in its environment and a
 * parent-death signal, and pids are kept in start order so the destructor stops them newest first
 * before deleting the folder. calls() reads the mock's log from that same folder, so it only works
 * while the object lives.
 */
#include "support/logind_bus.h"

#include "support/temp_dir.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include <csignal>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace vantile::test {
namespace {

// Starts `args` with the system bus at `address`; its output goes nowhere. The program ends
// with the test program: the kernel sends it SIGTERM once the forking process is gone.
pid_t spawn(std::vector<std::string> args, const std::string& address)
{
    // Every inherited DBUS_SYSTEM_BUS_ADDRESS entry is dropped, so the child sees at most the one
    // added below, and none when `address` is empty.
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry)
        if (std::string(*entry).rfind("DBUS_SYSTEM_BUS_ADDRESS=", 0) != 0)
            environment.emplace_back(*entry);
    if (!address.empty())
        environment.push_back("DBUS_SYSTEM_BUS_ADDRESS=" + address);
    // The pointers refer to strings of this frame, which the forked child still holds in its copy
    // of memory when it calls exec.
    std::vector<char*> argv, envp;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    for (std::string& e : environment)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Checking the parent's pid after arming the signal covers a parent that died between fork
        // and prctl: the signal would never come, so the child quits with 127 instead.
        if (::prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || ::getppid() != parent)
            ::_exit(127);
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(null, 2);
        ::execvpe(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    // In the parent, a failed fork gives -1; callers treat pids of zero or less as nothing to wait
    // for or stop.
    return pid;
}

// The exit status, or -1 when it did not end within `seconds` (it is then killed).
int wait(pid_t pid, int seconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    int status = 0;
    // Polls every 20 ms; on timeout the child is killed and then reaped, so no zombie is left
    // behind.
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Death by a signal counts like a timeout, and an exec failure arrives as 127, so only a clean
    // exit gives 0.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The system's own Python, which has python3-dbusmock, rather than one of a version manager.
std::string pythonWithDbusmock()
{
    // "/usr/bin/python3" is tried first and kept if `import dbusmock` exits 0 within 20 s;
    // otherwise "python3" is looked up on PATH.
    for (const char* candidate : {"/usr/bin/python3", "python3"}) {
        const pid_t pid = spawn({candidate, "-c", "import dbusmock"}, "");
        if (pid > 0 && wait(pid, 20) == 0)
            return candidate;
    }
    return {};
}

} // namespace

std::unique_ptr<LogindBus> LogindBus::start(const std::filesystem::path& sysfsRoot, const std::string& session,
                                            std::string* why)
{
    const std::string python = pythonWithDbusmock();
    if (python.empty()) {
        *why = "needs python3-dbusmock";
        return nullptr;
    }
    // Any early return below lets the destructor stop the processes started so far and remove the
    // folder.
    std::unique_ptr<LogindBus> bus(new LogindBus);
    char pattern[] = "/tmp/vantile-bus-XXXXXX";
    if (!::mkdtemp(pattern)) {
        *why = "cannot make a temporary folder";
        return nullptr;
    }
    bus->directory_ = pattern;
    const std::string socket = bus->directory_ + "/system_bus_socket";
    // The policy lets every user own, send to and receive from any name, so the mock can claim the
    // login manager's name.
    writeFile(bus->directory_ + "/bus.conf",
              "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
              " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
              "<busconfig>\n"
              "  <type>system</type>\n"
              "  <listen>unix:path=" + socket + "</listen>\n"
              "  <auth>EXTERNAL</auth>\n"
              "  <policy context=\"default\">\n"
              "    <allow user=\"*\"/>\n"
              "    <allow own=\"*\"/>\n"
              "    <allow send_destination=\"*\"/>\n"
              "    <allow receive_sender=\"*\"/>\n"
              "  </policy>\n"
              "</busconfig>\n");
    bus->processes_.push_back(
        spawn({"dbus-daemon", "--config-file=" + bus->directory_ + "/bus.conf", "--nofork"}, ""));
    // Waits up to 250 × 20 ms = 5 s for the socket to appear, which is the only sign of readiness
    // taken from the daemon.
    for (int i = 0; i < 250 && !std::filesystem::exists(socket); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (!std::filesystem::exists(socket)) {
        *why = "needs dbus-daemon";
        return nullptr;
    }
    bus->address_ = "unix:path=" + socket;
    // The mock is not waited on itself: the helper script exiting 0 within 30 s is what shows that
    // it came up.
    bus->processes_.push_back(spawn(
        {python, "-m", "dbusmock", "--system", "-t", "logind", "-l", bus->directory_ + "/calls.log"}, bus->address_));
    const std::string script = std::string(VANTILE_SOURCE_DIR) + "/tests/support/logind_mock.py";
    if (wait(spawn({python, script, sysfsRoot.string(), session}, bus->address_), 30) != 0) {
        *why = "python3-dbusmock's login manager did not come up";
        return nullptr;
    }
    return bus;
}

LogindBus::~LogindBus()
{
    // The mock first, so that it does not outlive its bus with an error.
    for (auto it = processes_.rbegin(); it != processes_.rend(); ++it) {
        if (*it <= 0)
            continue;
        ::kill(*it, SIGTERM);
        wait(*it, 5);
    }
    std::error_code ignored;
    std::filesystem::remove_all(directory_, ignored);
}

std::vector<std::string> LogindBus::calls() const
{
    // The mock's log: "<time> SetBrightness "backlight" "name" value" per call.
    std::vector<std::string> calls;
    std::ifstream in(directory_ + "/calls.log");
    for (std::string line; std::getline(in, line);) {
        const std::size_t at = line.find(" SetBrightness ");
        if (at == std::string::npos)
            continue;
        std::string call;
        // 15 is the length of " SetBrightness ", and the quotes are dropped, so `... SetBrightness
        // "backlight" "panel" 40` becomes `backlight panel 40`.
        for (char c : line.substr(at + 15))
            if (c != '"')
                call += c;
        calls.push_back(call);
    }
    return calls;
}

} // namespace vantile::test

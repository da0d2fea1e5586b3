/*
 * Runs a private kwin_wayland with the virtual backend as a child process for tests of the kde
 * platform, and points this process's environment at it. start() copies the binary into a
 * temporary folder with its own runtime and home folders. launch() then forks and execs it with a
 * filtered environment and polls its Unix socket until a connect succeeds, for at most 20 seconds.
 * stop() ends the child, restart() follows it with launch(), and the destructor stops it and
 * removes the folder. KwinEnvironment sets the variables from entries() and restores them when it
 * goes.
 */
#include "support/kwin_compositor.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace vantile::test {
namespace {

// Keeps every line, not only error lines, and returns the last `count`, each after a newline; a
// missing log gives an empty text.
std::string kwinLogTail(const std::string& path, std::size_t count)
{
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    std::string text;
    for (std::size_t i = lines.size() > count ? lines.size() - count : 0; i < lines.size(); ++i)
        text += "\n" + lines[i];
    return text;
}

// True when something accepts a connection on the path right now. A path too long for sun_path
// counts as not answering rather than being cut short.
bool answers(const std::string& path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) {
        ::close(fd);
        return false;
    }
    // copy() writes no terminator; the zeroed address supplies it, and the >= check above leaves
    // room for it.
    path.copy(address.sun_path, path.size());
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return ok;
}

} // namespace

std::unique_ptr<KwinCompositor> KwinCompositor::start(std::string* why)
{
    namespace fs = std::filesystem;
    const fs::path packaged = "/usr/bin/kwin_wayland";
    if (::access(packaged.c_str(), X_OK) != 0) {
        *why = "needs kwin_wayland (kwin-wayland)";
        return nullptr;
    }
    std::unique_ptr<KwinCompositor> kwin(new KwinCompositor);
    char pattern[] = "/tmp/vantile-kwin-XXXXXX";
    if (!::mkdtemp(pattern)) {
        *why = "cannot make a temporary folder";
        return nullptr;
    }
    kwin->directory_ = pattern;
    const fs::path dir = kwin->directory_;
    std::error_code error;
    // A plain copy carries no file capability; kwin finds its plugins by absolute paths.
    const fs::path binary = dir / "kwin_wayland";
    fs::copy_file(packaged, binary, error);
    for (const char* sub : {"runtime", "home", "home/config", "home/data"})
        fs::create_directories(dir / sub, error);
    // Owner-only access, as XDG_RUNTIME_DIR is expected to have.
    fs::permissions(dir / "runtime", fs::perms::owner_all, error);
    if (error) {
        *why = "cannot prepare kwin's folder: " + error.message();
        return nullptr;
    }
    kwin->runtime_ = (dir / "runtime").string();
    // The name is fixed, but it lives in this object's own runtime folder, so two compositors do
    // not share a socket.
    kwin->socket_ = "vantile-test";
    if (!kwin->launch(why))
        return nullptr;
    return kwin;
}

// The new child gets the same folder and socket name; launch() truncates the old log.
bool KwinCompositor::restart(std::string* why)
{
    stop();
    return launch(why);
}

// SIGTERM first, up to about 2 s of 20 ms polls, then SIGKILL and a blocking wait. pid_ is cleared
// in every case, so a second call does nothing.
void KwinCompositor::stop()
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
    pid_ = -1;
}

bool KwinCompositor::launch(std::string* why)
{
    namespace fs = std::filesystem;
    const fs::path dir = directory_;
    const fs::path binary = dir / "kwin_wayland";
    const std::string log = (dir / "kwin.log").string();
    // The virtual backend with the size and output count given here, and the socket name the
    // readiness check looks for.
    std::vector<std::string> args = {binary.string(), "--virtual", "--width", "1920", "--height", "1080",
                                     "--output-count", "2", "--socket", socket_};
    // Its environment, made before the fork: a private runtime folder and home, no display, no
    // session bus, and Qt left to choose kwin's own platform.
    const std::map<std::string, std::string> own = {{"XDG_RUNTIME_DIR", runtime_},
                                                    {"HOME", (dir / "home").string()},
                                                    {"XDG_CONFIG_HOME", (dir / "home/config").string()},
                                                    {"XDG_DATA_HOME", (dir / "home/data").string()}};
    // Names in either set are left out of the copied environment, and the own values are appended
    // after, so each name appears once.
    const std::set<std::string> dropped = {"WAYLAND_DISPLAY", "DISPLAY", "QT_QPA_PLATFORM", "DBUS_SESSION_BUS_ADDRESS",
                                           "XDG_SESSION_TYPE", "VANTILE_PLATFORM"};
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        const std::string name = text.substr(0, text.find('='));
        if (!dropped.contains(name) && !own.contains(name))
            environment.push_back(text);
    }
    for (const auto& [name, value] : own)
        environment.push_back(name + "=" + value);
    // These char* arrays point into the strings above, which stay alive in the child until execve.
    std::vector<char*> envp;
    for (std::string& e : environment)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    // Taken before fork so the child can tell whether its parent was already gone before
    // PR_SET_PDEATHSIG took hold.
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        // The compositor ends with the test program, also when that is killed or aborts.
        if (::prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || ::getppid() != parent)
            ::_exit(127);
        const int null = ::open("/dev/null", O_RDONLY);
        // Standard output and errors go to kwin.log, truncated on each launch; kwinLogTail reads
        // it back when starting fails.
        const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(null, 0);
        ::dup2(out, 1);
        ::dup2(out, 2);
        ::setsid();
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    pid_ = pid;
    const std::string socketPath = runtime_ + "/" + socket_;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        // A child that already exited is reaped and forgotten before its log tail becomes the
        // reason.
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            pid_ = -1;
            *why = "kwin_wayland did not start" + kwinLogTail(log, 3);
            return false;
        }
        // Tried every 20 ms. On timeout pid_ stays set, so stop() or the destructor still ends the
        // child.
        if (answers(socketPath))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    *why = "kwin_wayland did not open its socket within 20 s" + kwinLogTail(log, 3);
    return false;
}


KwinCompositor::~KwinCompositor()
{
    stop();
    if (!directory_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(directory_, ignored);
    }
}

// A Wayland client joins WAYLAND_DISPLAY to XDG_RUNTIME_DIR, so these two lead to
// runtime/vantile-test.
std::map<std::string, std::string> KwinEnvironment::entries(const KwinCompositor& compositor)
{
    return {{"VANTILE_PLATFORM", "kde"},
            {"WAYLAND_DISPLAY", compositor.socket()},
            {"XDG_RUNTIME_DIR", compositor.runtimeFolder()}};
}

// VANTILE_WORLD is removed and the entries() values are laid over it; each name's former value or
// absence is saved first for the destructor.
KwinEnvironment::KwinEnvironment(const KwinCompositor& compositor)
{
    std::map<std::string, std::optional<std::string>> wanted = {{"VANTILE_WORLD", std::nullopt}};
    for (const auto& [name, value] : entries(compositor))
        wanted[name] = value;
    for (const auto& [name, value] : wanted) {
        const char* was = std::getenv(name.c_str());
        saved_[name] = was ? std::optional<std::string>(was) : std::nullopt;
        if (value)
            ::setenv(name.c_str(), value->c_str(), 1);
        else
            ::unsetenv(name.c_str());
    }
}

KwinEnvironment::~KwinEnvironment()
{
    for (const auto& [name, value] : saved_) {
        if (value)
            ::setenv(name.c_str(), value->c_str(), 1);
        else
            ::unsetenv(name.c_str());
    }
}

} // namespace vantile::test

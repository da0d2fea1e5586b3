/*
 * Brings up a private GNOME test session step by step: a session dbus-daemon whose address is read
 * from a pipe, then PipeWire and WirePlumber in a private runtime folder when asked, then headless
 * mutter with the requested virtual monitors. start() returns only once mutter has registered its
 * display configuration name, and its screencast name if asked, on that bus. Each child gets a
 * parent-death signal and its own environment changes, and its pid stays in the object. A failed
 * step returns null, and the destructor of the partly built session stops what already runs and
 * deletes the temporary folder.
 */
#include "support/mutter_session.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace vantile::test {
namespace {

using Clock = std::chrono::steady_clock;

// Starts a program that the kernel ends (SIGTERM) once this process is gone, with extra
// environment entries; its standard output goes to `out` (else the null device), its standard
// error to the null device.
pid_t spawn(const std::vector<std::string>& args, const std::vector<std::pair<std::string, std::string>>& env,
            int out)
{
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid != 0)
        return pid;
    if (::prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || ::getppid() != parent)
        ::_exit(127);
    // The pipe is made with O_CLOEXEC, but a dup2 copy loses that flag, so the bus keeps its
    // standard output on the pipe after exec.
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, STDIN_FILENO);
    ::dup2(out >= 0 ? out : null, STDOUT_FILENO);
    ::dup2(null, STDERR_FILENO);
    // The environment is changed in the child after fork, so the test process keeps its own. An
    // empty value removes a variable, which keeps the caller's DISPLAY, WAYLAND_DISPLAY and
    // PipeWire settings away from the session.
    for (const auto& [key, value] : env) {
        if (value.empty())
            ::unsetenv(key.c_str());
        else
            ::setenv(key.c_str(), value.c_str(), 1);
    }
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
}

// Sends SIGTERM and polls for up to 5 s before SIGKILL; pids of zero or less, unstarted or already
// reaped, are skipped.
void end(pid_t pid)
{
    if (pid <= 0)
        return;
    ::kill(pid, SIGTERM);
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (Clock::now() >= deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// With PATH unset, /usr/bin and /bin are searched. For example, "/usr/local/bin:/usr/bin" checks
// /usr/local/bin/mutter and then /usr/bin/mutter.
bool onPath(const char* program)
{
    const char* path = std::getenv("PATH");
    std::string rest = path ? path : "/usr/bin:/bin";
    while (!rest.empty()) {
        const std::size_t colon = rest.find(':');
        const std::string folder = rest.substr(0, colon);
        if (::access((folder + "/" + program).c_str(), X_OK) == 0)
            return true;
        rest = colon == std::string::npos ? std::string() : rest.substr(colon + 1);
    }
    return false;
}

// Gives each start() its own Qt connection name, because connections opened under the same name
// are shared.
std::atomic<int> sessions{0};

} // namespace

std::unique_ptr<MutterSession> MutterSession::start(const std::vector<std::string>& monitors, std::string* why,
                                                    bool screencast, bool logical)
{
    // dbus-daemon is always required, while mutter is required only when monitors are asked for.
    for (const char* program : {"dbus-daemon", "mutter"})
        if (!onPath(program) && (monitors.size() || std::string(program) != "mutter")) {
            *why = std::string(program) + " is not installed";
            return nullptr;
        }
    if (screencast)
        for (const char* program : {"pipewire", "wireplumber"})
            if (!onPath(program)) {
                *why = std::string(program) + " is not installed";
                return nullptr;
            }
    std::unique_ptr<MutterSession> session(new MutterSession);
    char pattern[] = "/tmp/vantile-mutter-XXXXXX";
    if (!::mkdtemp(pattern)) {
        *why = "no temporary folder";
        return nullptr;
    }
    session->directory_ = pattern;

    // The bus says its address on a pipe once it listens.
    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0) {
        *why = "no pipe";
        return nullptr;
    }
    session->bus_ = spawn({"dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=1"}, {}, pipe[1]);
    ::close(pipe[1]);
    std::string address;
    pollfd fd{pipe[0], POLLIN, 0};
    const auto busDeadline = Clock::now() + std::chrono::seconds(10);
    // Reads until a newline arrives, for at most 10 s; the 100 ms polls let the deadline be
    // checked, and end-of-file ends early.
    while (address.find('\n') == std::string::npos && Clock::now() < busDeadline) {
        if (::poll(&fd, 1, 100) <= 0)
            continue;
        char buffer[256];
        const ssize_t n = ::read(pipe[0], buffer, sizeof buffer);
        if (n <= 0)
            break;
        address.append(buffer, std::size_t(n));
    }
    ::close(pipe[0]);
    if (address.find('\n') == std::string::npos) {
        *why = "the session bus did not start";
        return nullptr;
    }
    session->address_ = address.substr(0, address.find('\n'));
    // With no monitors only the bus runs, and the folder serves as the runtime folder.
    if (monitors.empty())
        return session;

    // The compositor keeps its sockets and settings in folders of its own.
    std::vector<std::string> args{"mutter", "--headless", "--wayland", "--no-x11"};
    for (const std::string& size : monitors) {
        args.push_back("--virtual-monitor");
        args.push_back(size);
    }
    const std::string config = session->directory_ + "/config";
    std::filesystem::create_directories(config);
    ::chmod(session->directory_.c_str(), 0700);
    std::vector<std::pair<std::string, std::string>> env = {{"DBUS_SESSION_BUS_ADDRESS", session->address_},
                                                            {"XDG_RUNTIME_DIR", session->directory_},
                                                            {"XDG_CONFIG_HOME", config},
                                                            {"PIPEWIRE_RUNTIME_DIR", ""},
                                                            {"PIPEWIRE_REMOTE", ""},
                                                            {"DISPLAY", ""},
                                                            {"WAYLAND_DISPLAY", ""}};
    if (screencast) {
        // PipeWire listens on the runtime folder; its session manager links the streams.
        session->pipewireDaemon_ = spawn({"pipewire"}, env, -1);
        const std::string socket = session->directory_ + "/pipewire-0";
        const auto deadline = Clock::now() + std::chrono::seconds(10);
        // Waits up to 10 s for PipeWire's socket in the runtime folder before the session manager
        // is started.
        while (::access(socket.c_str(), F_OK) != 0 && Clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (::access(socket.c_str(), F_OK) != 0) {
            *why = "pipewire did not start";
            return nullptr;
        }
        session->pipewire_ = socket;
        session->sessionManager_ = spawn({"wireplumber"}, env, -1);
    }
    if (logical) {
        // Its settings from a key file of its own rather than the user's.
        std::filesystem::create_directories(config + "/glib-2.0/settings");
        std::ofstream(config + "/glib-2.0/settings/keyfile")
            << "[org/gnome/mutter]\nexperimental-features=['scale-monitor-framebuffer']\n";
        // With the keyfile backend, GLib reads settings from glib-2.0/settings/keyfile under
        // XDG_CONFIG_HOME, which is the file written above.
        env.emplace_back("GSETTINGS_BACKEND", "keyfile");
    }
    session->mutter_ = spawn(args, env, -1);

    // Ready once it offers the display configuration.
    const QString name = QStringLiteral("vantile-test-mutter-%1").arg(++sessions);
    bool ready = false;
    {
        QDBusConnection bus = QDBusConnection::connectToBus(QString::fromStdString(session->address_), name);
        const auto deadline = Clock::now() + std::chrono::seconds(20);
        // Every 50 ms for up to 20 s, mutter is first checked for having exited. If it has, its
        // pid is cleared so the destructor does not signal a reaped process. Otherwise the
        // required names are checked.
        while (!ready && Clock::now() < deadline) {
            int status = 0;
            if (::waitpid(session->mutter_, &status, WNOHANG) == session->mutter_) {
                session->mutter_ = -1;
                break;
            }
            ready = bus.isConnected() && bus.interface()
                && bus.interface()->isServiceRegistered(QStringLiteral("org.gnome.Mutter.DisplayConfig")).value()
                && (!screencast || bus.interface()->isServiceRegistered(QStringLiteral("org.gnome.Mutter.ScreenCast")).value());
            if (!ready)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    // The connection object ends with the block above, before its name is released here.
    QDBusConnection::disconnectFromBus(name);
    if (!ready) {
        *why = "mutter did not offer its display configuration";
        return nullptr;
    }
    return session;
}

bool MutterSession::startClient(const std::vector<std::string>& args)
{
    // Clients look for the socket named wayland-0 in the session's runtime folder and get no X
    // display.
    const pid_t pid = spawn(args, {{"XDG_RUNTIME_DIR", directory_}, {"WAYLAND_DISPLAY", "wayland-0"}, {"DISPLAY", ""}}, -1);
    if (pid > 0)
        clients_.push_back(pid);
    return pid > 0;
}

MutterSession::~MutterSession()
{
    // Clients go first, then mutter, then the PipeWire pair and the bus that the others depend on.
    for (pid_t client : clients_)
        end(client);
    end(mutter_);
    end(sessionManager_);
    end(pipewireDaemon_);
    end(bus_);
    if (!directory_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(directory_, ignored);
    }
}

} // namespace vantile::test

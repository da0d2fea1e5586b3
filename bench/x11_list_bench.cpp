// `vantile --list-displays` against the desktop's own tool, each a new process: `xrandr --query`
// on one Xorg with the dummy video driver showing four outputs, and `gdbus call ...
// GetCurrentState` on headless mutter with two monitors. Skipped where a host cannot start.

#include "support/dummy_x_server.h"
#include "support/mutter_session.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

// The process's environment; environment() copies it into each child after dropping the entries it
// replaces.
extern char** environ;

namespace {

using vantile::test::DummyXServer;
using vantile::test::MutterSession;

// Either the running server or, when `server` is null, the reason it is missing. The skip messages
// show that reason.
struct Server {
    std::unique_ptr<DummyXServer> server;
    std::string why;
};

// One server for both benchmarks, started on first use; it ends with the program.
const Server& server()
{
    // A function-local static is built once, on the first call. A failed start is kept as well, so
    // every later benchmark skips with the same reason instead of trying again. The server is
    // destroyed at program exit.
    static const Server shared = [] {
        Server s;
        s.server = DummyXServer::start(&s.why);
        // The server is dropped if it cannot show four outputs, so the benchmarks skip rather than
        // time a listing of a different layout.
        if (s.server && !s.server->showOutputs(4)) {
            s.server.reset();
            s.why = "the dummy X server did not take four outputs";
        }
        return s;
    }();
    return shared;
}

// Runs the program to its end with its output thrown away; whether it exited with 0.
bool run(const std::vector<std::string>& args, const std::vector<std::string>& env)
{
    // The pointers point into `args` and `env`, which outlive the spawn. The const_cast only fits
    // the char* signature.
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& e : env)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Only standard output is discarded; standard error stays attached, so a child's complaints
    // still show.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    // posix_spawnp looks up argv[0] on this process's PATH, while `envp` becomes the child's whole
    // environment. A nonzero result means no child exists, so there is nothing to wait for.
    const int error = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0)
        return false;
    int status = 0;
    // A child killed by a signal, or one exiting with a nonzero status, counts as a failure just
    // like a failed spawn.
    return ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The environment of this program with those variables replaced.
std::vector<std::string> environment(const std::vector<std::string>& replacements);

std::vector<std::string> serverEnvironment(const DummyXServer& server)
{
    return environment({"DISPLAY=" + server.display(), "VANTILE_PLATFORM=x11"});
}

std::vector<std::string> sessionEnvironment(const MutterSession& session)
{
    return environment({"DBUS_SESSION_BUS_ADDRESS=" + session.address(), "XDG_RUNTIME_DIR=" + session.runtimeDirectory(),
                        "VANTILE_PLATFORM=gnome", "WAYLAND_DISPLAY=", "DISPLAY="});
}


// Each replacement "NAME=value" drops every inherited entry starting with "NAME=", and any
// VANTILE_WORLD= entry is always dropped. The replacements are then appended. For example,
// "DISPLAY=" removes the inherited DISPLAY and leaves it set but empty. Every replacement needs an
// '='; without one the prefix would be empty and would match every entry.
std::vector<std::string> environment(const std::vector<std::string>& replacements)
{
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        bool replaced = entry.rfind("VANTILE_WORLD=", 0) == 0;
        for (const std::string& r : replacements)
            replaced = replaced || entry.rfind(r.substr(0, r.find('=') + 1), 0) == 0;
        if (!replaced)
            env.push_back(entry);
    }
    env.insert(env.end(), replacements.begin(), replacements.end());
    return env;
}

void runRepeatedly(benchmark::State& state, const std::vector<std::string>& args, const std::vector<std::string>& env)
{
    // One untimed run first checks that the command works at all, so a broken host is reported as
    // a skip rather than as timings of a failure.
    if (!run(args, env)) {
        state.SkipWithError((args.front() + " did not list the displays").c_str());
        return;
    }
    for (auto _ : state)
        if (!run(args, env)) {
            state.SkipWithError((args.front() + " failed").c_str());
            break;
        }
}

// The wall time of one run in milliseconds; negative when it failed.
double timedRun(const std::vector<std::string>& args, const std::vector<std::string>& env)
{
    const auto start = std::chrono::steady_clock::now();
    const bool ok = run(args, env);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    return ok ? ms : -1;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    // For {3, 1, 2}, sorting gives 1, 2, 3 and the result is 2. For {4, 1, 3, 2} the result is (2
    // + 3) / 2 = 2.5. An empty list gives 0.
    return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The listing and the desktop's tool run by turns, so that both meet the same load: the medians
// of their times and the listing's as a multiple of the tool's.
void compareByTurns(benchmark::State& state, const std::vector<std::string>& peer, const std::vector<std::string>& env)
{
    const std::vector<std::string> listing = {VANTILE_EXE, "--list-displays"};
    std::vector<double> ours, theirs;
    // Each iteration runs one of each, back to back, so a change in machine load falls on both
    // sides alike.
    for (auto _ : state) {
        const double a = timedRun(listing, env);
        const double b = timedRun(peer, env);
        if (a < 0 || b < 0) {
            state.SkipWithError(((a < 0 ? listing : peer).front() + " failed").c_str());
            return;
        }
        ours.push_back(a);
        theirs.push_back(b);
    }
    state.counters["vantile_ms"] = median(ours);
    state.counters["peer_ms"] = median(theirs);
    // A value above 1 means the listing took longer than the desktop's tool; for example, 12 ms
    // against 8 ms gives 1.5.
    state.counters["ratio"] = median(ours) / median(theirs);
}

void listOnServer(benchmark::State& state, const std::vector<std::string>& args)
{
    const Server& s = server();
    if (!s.server) {
        state.SkipWithError(("needs Xorg with the dummy video driver: " + s.why).c_str());
        return;
    }
    runRepeatedly(state, args, serverEnvironment(*s.server));
}

struct Session {
    std::unique_ptr<MutterSession> session;
    std::string why;
};

// One headless mutter for both GNOME benchmarks, started on first use.
const Session& session()
{
    static const Session shared = [] {
        Session s;
        // The two strings set the sizes of the headless monitors.
        s.session = MutterSession::start({"1920x1080", "1280x1024"}, &s.why);
        return s;
    }();
    return shared;
}

void listOnMutter(benchmark::State& state, const std::vector<std::string>& args)
{
    const Session& s = session();
    if (!s.session) {
        state.SkipWithError(("needs headless mutter: " + s.why).c_str());
        return;
    }
    runRepeatedly(state, args, sessionEnvironment(*s.session));
}

// Both commands print the current layout; their output is discarded by run().
const std::vector<std::string> kXrandr = {"xrandr", "--query"};
const std::vector<std::string> kGdbus = {"gdbus", "call", "--session", "--dest", "org.gnome.Mutter.DisplayConfig", "--object-path",
                                         "/org/gnome/Mutter/DisplayConfig", "--method",
                                         "org.gnome.Mutter.DisplayConfig.GetCurrentState"};

void BM_X11ListingByTurns(benchmark::State& state)
{
    const Server& s = server();
    if (!s.server) {
        state.SkipWithError(("needs Xorg with the dummy video driver: " + s.why).c_str());
        return;
    }
    // The tool runs with the same environment as the listing, so both reach the same server.
    compareByTurns(state, kXrandr, serverEnvironment(*s.server));
}

void BM_GnomeListingByTurns(benchmark::State& state)
{
    const Session& s = session();
    if (!s.session) {
        state.SkipWithError(("needs headless mutter: " + s.why).c_str());
        return;
    }
    compareByTurns(state, kGdbus, sessionEnvironment(*s.session));
}

void BM_X11VantileListDisplays(benchmark::State& state) { listOnServer(state, {VANTILE_EXE, "--list-displays"}); }
void BM_X11XrandrQuery(benchmark::State& state) { listOnServer(state, kXrandr); }
void BM_GnomeVantileListDisplays(benchmark::State& state) { listOnMutter(state, {VANTILE_EXE, "--list-displays"}); }
void BM_GnomeGdbusGetCurrentState(benchmark::State& state) { listOnMutter(state, kGdbus); }

// The work happens in child processes, so wall time (UseRealTime) is measured rather than this
// thread's processor time. Each benchmark runs for at least one second.
BENCHMARK(BM_X11VantileListDisplays)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_X11XrandrQuery)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_GnomeVantileListDisplays)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_GnomeGdbusGetCurrentState)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
// Sixty pairs of runs give each median sixty samples.
BENCHMARK(BM_X11ListingByTurns)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(60);
BENCHMARK(BM_GnomeListingByTurns)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(60);

} // namespace

// `vantile --list-displays` against `xrandr --query`, each a new process, on one Xorg with the
// dummy video driver showing four outputs. Skipped where that server cannot start.

#include "support/dummy_x_server.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

extern char** environ;

namespace {

using vantile::test::DummyXServer;

struct Server {
    std::unique_ptr<DummyXServer> server;
    std::string why;
};

// One server for both benchmarks, started on first use; it ends with the program.
const Server& server()
{
    static const Server shared = [] {
        Server s;
        s.server = DummyXServer::start(&s.why);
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
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int error = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0)
        return false;
    int status = 0;
    return ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The environment of this program, pointed at the server with the X11 platform.
std::vector<std::string> environment(const std::string& display)
{
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        bool replaced = false;
        for (const char* name : {"DISPLAY=", "VANTILE_PLATFORM=", "VANTILE_WORLD="})
            replaced = replaced || entry.rfind(name, 0) == 0;
        if (!replaced)
            env.push_back(entry);
    }
    env.push_back("DISPLAY=" + display);
    env.push_back("VANTILE_PLATFORM=x11");
    return env;
}

void listOnServer(benchmark::State& state, const std::vector<std::string>& args)
{
    const Server& s = server();
    if (!s.server) {
        state.SkipWithError(("needs Xorg with the dummy video driver: " + s.why).c_str());
        return;
    }
    const std::vector<std::string> env = environment(s.server->display());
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

void BM_X11VantileListDisplays(benchmark::State& state) { listOnServer(state, {VANTILE_EXE, "--list-displays"}); }
void BM_X11XrandrQuery(benchmark::State& state) { listOnServer(state, {"xrandr", "--query"}); }

BENCHMARK(BM_X11VantileListDisplays)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_X11XrandrQuery)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);

} // namespace

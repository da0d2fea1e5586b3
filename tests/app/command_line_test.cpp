// The executable's command line as a person meets it: help, unknown options, output that
// cannot be written, and no display server to show the application on.
#include "support/process.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vantile {
namespace {

using test::runVantile;

// Result of one run: status is the exit code only when the child exited normally, signal is the
// terminating signal or 0, and err is all that reached standard error; a default Outcome, as
// returned when the pipe cannot be made, reads as status -1 with no signal.
struct Outcome {
    int status = -1; // -1: ended by a signal
    int signal = 0;
    std::string err;
};

// Runs the executable with its standard output on the given descriptor; an empty value in the
// environment removes the variable.
Outcome runWithOutput(const std::vector<std::string>& args, const std::map<std::string, std::string>& env, int out)
{
    int err[2];
    if (::pipe2(err, O_CLOEXEC) != 0)
        return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out, STDOUT_FILENO);
        ::dup2(err[1], STDERR_FILENO);
        ::signal(SIGPIPE, SIG_DFL);
        // An empty value unsets the variable, so a test can remove DISPLAY or WAYLAND_DISPLAY from
        // the inherited environment instead of setting it to "".
        for (const auto& [key, value] : env)
            value.empty() ? ::unsetenv(key.c_str()) : ::setenv(key.c_str(), value.c_str(), 1);
        // argv[0] is the executable path; the pointers into args stay valid because args lives
        // until execv replaces the process.
        std::vector<char*> argv{const_cast<char*>(VANTILE_EXE)};
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(VANTILE_EXE, argv.data());
        ::_exit(127);
    }
    ::close(err[1]);
    Outcome outcome;
    char buffer[4096];
    // Standard error is read to end-of-file before waiting, so a child that writes more than the
    // pipe holds cannot block while the parent waits for it; EINTR retries and any other error
    // stops reading.
    for (ssize_t n; (n = ::read(err[0], buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            break;
        outcome.err.append(buffer, std::size_t(n));
    }
    ::close(err[0]);
    int status = 0;
    // Retried on EINTR so the child is always reaped and status is filled in.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
    // Example: exit(1) gives status 1 and signal 0; death by SIGPIPE gives status -1 and signal
    // SIGPIPE.
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    outcome.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return outcome;
}

// A temporary world with one display and a single 800×600 mode; the tests point VANTILE_WORLD at
// its path.
struct Fixture {
    test::TempDir dir;
    std::string world = (dir / "world.json").string();
    Fixture() { test::writeFile(world, R"({"displays": [{"id": 1, "modes": [{"id": 1, "width": 800, "height": 600}], "currentMode": 1}]})"); }
};

TEST(CommandLine, ListingThatCannotBeWrittenFailsSayingSo)
{
    Fixture f;
    const std::map<std::string, std::string> env{{"VANTILE_WORLD", f.world}};

    // The help fails the same way as the listing: a sentence and status 1.
    Outcome r;
    for (const char* option : {"--list-displays", "--help"}) {
        SCOPED_TRACE(option);
        // Every write to /dev/full fails with ENOSPC, which is the source of the expected "No
        // space left on device" text; a fresh descriptor is opened for each option.
        const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
        ASSERT_GE(full, 0);
        r = runWithOutput({option}, env, full);
        ::close(full);
        EXPECT_EQ(r.status, 1) << "signal " << r.signal;
        EXPECT_NE(r.err.find("could not be written to standard output (No space left on device)"), std::string::npos)
            << r.err;
        // The only newline is the last character, so the complaint is exactly one line.
        EXPECT_TRUE(!r.err.empty() && r.err.back() == '\n' && r.err.find('\n') == r.err.size() - 1) << "one line";
    }

    // A reader that has gone: no silent success and no death by SIGPIPE.
    int pipe[2];
    // The read end is closed before the child starts, so its first write to standard output meets
    // a pipe with no reader.
    ASSERT_EQ(::pipe2(pipe, O_CLOEXEC), 0);
    ::close(pipe[0]);
    r = runWithOutput({"--list-displays"}, env, pipe[1]);
    ::close(pipe[1]);
    EXPECT_EQ(r.status, 1) << "signal " << r.signal;
    EXPECT_NE(r.err.find("could not be written"), std::string::npos) << r.err;
}

TEST(CommandLine, HelpVersionAndUnknownOptions)
{
    Fixture f;
    // An X server that does not answer: each answer is decided before any connection.
    const std::map<std::string, std::string> env{
        {"VANTILE_WORLD", f.world}, {"VANTILE_PLATFORM", "x11"}, {"DISPLAY", ":9371"}, {"QT_QPA_PLATFORM", "xcb"}};
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--help"}, std::vector<std::string>{"--settings", "--help", "--bogus"}}) {
        auto r = runVantile(args, env);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        // The help text has to name each of these five options.
        for (const char* option : {"--settings", "--show-menu", "--list-displays", "--version", "--help"})
            EXPECT_NE(r.out.find(option), std::string::npos) << option << " in\n" << r.out;
    }
    // The version is the project's, whatever other options come with it.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--version"}, std::vector<std::string>{"--settings", "--version", "--bogus"}}) {
        auto r = runVantile(args, env);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, "vantile " VANTILE_VERSION "\n");
        EXPECT_EQ(r.err, "");
    }
    // Each case pairs its arguments with the quoted option the error must name; in the last one
    // the unknown option comes before --help and wins, the reverse of the help case above.
    const struct {
        std::vector<std::string> args;
        const char* named;
    } unknown[] = {
        {{"--bogus"}, "\"--bogus\""},
        {{"--list-displays", "-x"}, "\"-x\""},
        {{"--settings", "--show-menus", "--help"}, "\"--show-menus\""},
    };
    for (const auto& c : unknown) {
        auto r = runVantile(c.args, env);
        EXPECT_EQ(r.status, 2) << c.named;
        EXPECT_EQ(r.out, "") << c.named;
        EXPECT_NE(r.err.find(c.named), std::string::npos) << r.err;
        // ":9371" is the display number, so its absence from standard error shows no connection to
        // the X server was tried.
        EXPECT_EQ(r.err.find("9371"), std::string::npos) << "no connection was tried: " << r.err;
    }
}

TEST(CommandLine, WithoutADisplayServerTheApplicationSaysSo)
{
    Fixture f;
    test::TempDir runtime;
    ::chmod(runtime.path().c_str(), 0700);
    int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(null, 0);
    // An empty DISPLAY is unset by runWithOutput, and ":9371" names a server that does not answer;
    // either way the run must end with status 1 and the sentence.
    for (const char* display : {"", ":9371"}) {
        SCOPED_TRACE(display);
        Outcome r = runWithOutput({}, {{"VANTILE_WORLD", f.world}, {"VANTILE_PLATFORM", "sim"}, {"DISPLAY", display},
                                       {"WAYLAND_DISPLAY", ""}, {"WAYLAND_SOCKET", ""}, {"QT_QPA_PLATFORM", ""},
                                       {"XDG_RUNTIME_DIR", runtime.path().string()}},
                                   null);
        EXPECT_EQ(r.status, 1) << "signal " << r.signal << ": " << r.err;
        EXPECT_NE(r.err.find("no display server is reachable"), std::string::npos) << r.err;
    }
    ::close(null);
}

} // namespace
} // namespace vantile

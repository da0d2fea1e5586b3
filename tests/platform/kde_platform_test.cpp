// The KDE platform against kwin_wayland's virtual backend: the listing program, changes by
// another client reaching the callbacks, and the guardian that undoes changes made for the
// application only however the application ends.
#include "platform/display_services.h"

#ifdef VANTILE_HAVE_KDE_PLATFORM

#include "display/kde_scene.h"
#include "platform/display_enabling.h"
#include "platform/kde/kde_guardian.h"
#include "support/probe_process.h"
#include "support/process.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace vantile::platform::kde {
namespace {

using Clock = std::chrono::steady_clock;
// The layout as printed by layout(): two 1920x1080 outputs side by side, the first marked main.
// The tests wait for the session to come back to it.
constexpr const char* kStart = "main 1920x1080@1+0+0, 1920x1080@1+1920+0";

class KdePlatformTest : public test::KdeScene {
protected:
    // Id of the output with this name in the current snapshot, or 0 when none matches.
    DisplayID named(const std::string& name)
    {
        auto snap = platform_->connection().snapshot();
        for (const OutputDevice& d : snap->devices)
            if (d.name == name)
                return d.id;
        return 0;
    }

    // First mode of the given size among allModes(display, true), or nullptr; a display without a
    // mode list is treated as having none.
    ModeRef modeOf(KdePlatform& platform, DisplayID display, int width, int height)
    {
        for (const ModeRef& m : platform.displays().allModes(display, true).value_or(std::vector<ModeRef>{}))
            if (m->width == width && m->height == height)
                return m;
        return nullptr;
    }

    // A change by a client of its own, for the session.
    void elsewhere(const std::function<void(KdePlatform&, ConfigRef)>& body)
    {
        std::string why;
        // A separate connection stands for another client; completing with kLoginSession makes its
        // change outlast that client, unlike changes made for the application only.
        auto other = KdePlatform::open(kwin_->socket(), &why);
        ASSERT_TRUE(other) << why;
        ConfigRef config;
        ASSERT_EQ(other->configurator().begin(&config), kSuccess);
        body(*other, config);
        ASSERT_EQ(other->configurator().complete(config, configscope::kLoginSession), kSuccess);
    }

    // Waits up to ten seconds for `done` to hold.
    bool eventually(const std::function<bool()>& done)
    {
        // Polls every 50 ms, and returns false when ten seconds pass without done() holding.
        const auto deadline = Clock::now() + std::chrono::seconds(10);
        while (!done()) {
            if (Clock::now() >= deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return true;
    }
};

TEST_F(KdePlatformTest, TheListingProgramChoosesTheCompositor)
{
    const auto entries = test::KwinEnvironment::entries(*kwin_);
    auto with = [&](std::map<std::string, std::string> changes) {
        std::map<std::string, std::string> env = entries;
        for (const auto& [name, value] : changes)
            env[name] = value;
        return test::runVantile({"--list-displays"}, env);
    };
    // Runs once with the environment as given, and once with VANTILE_PLATFORM emptied and
    // XDG_SESSION_TYPE set to wayland; both runs must pick kwin and list its two virtual outputs.
    for (const auto& chosen : {std::map<std::string, std::string>{},
                               std::map<std::string, std::string>{{"VANTILE_PLATFORM", ""},
                                                                  {"XDG_SESSION_TYPE", "wayland"}}}) {
        SCOPED_TRACE(chosen.empty() ? "asked for" : "a Wayland session");
        const test::RunResult run = with(chosen);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_NE(run.out.find("\"name\" : \"Virtual-0\""), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("\"name\" : \"Virtual-1\""), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("\"main\" : true"), std::string::npos) << run.out;
    }
    // Pointing WAYLAND_DISPLAY at a socket that no compositor serves must fail with status 1, this
    // exact message and no output.
    const test::RunResult nowhere = with({{"WAYLAND_DISPLAY", "vantile-nothing-here"}});
    EXPECT_EQ(nowhere.status, 1);
    EXPECT_EQ(nowhere.err, "vantile: No Wayland compositor answers on this session.\n");
    EXPECT_EQ(nowhere.out, "");
}

TEST_F(KdePlatformTest, ChangesByAnotherClientReachTheCallbacksOnTheMainThread)
{
    int argc = 1;
    char name[] = "tests";
    char* argv[] = {name, nullptr};
    // Callbacks are expected on this application's thread, so the application must exist before
    // any callback is registered.
    QCoreApplication app(argc, argv);
    std::vector<std::pair<DisplayID, std::uint32_t>> seen;
    std::uint64_t token = 0;
    ASSERT_EQ(platform_->configurator().addReconfigurationCallback(
                  [&](DisplayID d, std::uint32_t flags) {
                      EXPECT_EQ(QThread::currentThread(), app.thread());
                      seen.emplace_back(d, flags);
                  },
                  &token),
              kSuccess);
    auto waitFor = [&](DisplayID display, std::uint32_t flag) {
        QElapsedTimer clock;
        clock.start();
        auto found = [&] {
            return std::any_of(seen.begin(), seen.end(),
                               [&](const auto& s) { return s.first == display && (s.second & flag); });
        };
        // Runs the event loop in 10 ms slices for up to five seconds, so queued callbacks can
        // arrive on the main thread.
        while (!found() && clock.elapsed() < 5000) {
            QEventLoop loop;
            QTimer::singleShot(10, &loop, &QEventLoop::quit);
            loop.exec();
        }
        return found();
    };
    const DisplayID first = named("Virtual-0"), second = named("Virtual-1");
    elsewhere([&](KdePlatform& other, ConfigRef config) {
        ASSERT_EQ(other.configurator().configureMode(config, second, modeOf(other, second, 960, 540)), kSuccess);
    });
    EXPECT_TRUE(waitFor(second, reconfigflags::kSetMode));
    elsewhere([&](KdePlatform& other, ConfigRef config) {
        // Moving the second output to the origin is expected to make it main and to report the
        // first as moved.
        ASSERT_EQ(other.configurator().configureOrigin(config, second, 0, 0), kSuccess);
        ASSERT_EQ(other.configurator().configureOrigin(config, first, 960, 0), kSuccess);
    });
    EXPECT_TRUE(waitFor(second, reconfigflags::kSetMain));
    EXPECT_TRUE(waitFor(first, reconfigflags::kMoved));
    elsewhere([&](KdePlatform& other, ConfigRef config) {
        ASSERT_EQ(other.displayEnabling().configureEnabled(config, first, 0), kSuccess);
    });
    EXPECT_TRUE(waitFor(first, reconfigflags::kDisabled));
    // Disabling the first output leaves only the second, now main at the origin.
    EXPECT_EQ(layout(), "off, main 1920x1080@2+0+0");
    EXPECT_EQ(platform_->configurator().removeReconfigurationCallback(token), kSuccess);
}

using Probe = test::ProbeProcess;

TEST_F(KdePlatformTest, WhateverWayTheApplicationEndsItsChangesAreUndone)
{
    const struct {
        const char* name;
        std::vector<std::string> edits;
        const char* changed; // the layout while the probe lives
        bool kill;
    } cases[] = {
        // A mode and an output switched off (the main display moves to the other), by SIGKILL.
        {"killed", {"Virtual-1:mode=960x540", "Virtual-0:off"}, "off, main 1920x1080@2+0+0", true},
        // An arrangement, ended normally.
        {"exits", {"Virtual-1:at=-1920,0"}, "main 1920x1080@1+1920+0, 1920x1080@1+0+0", false},
    };
    // Each case starts from kStart, which the case before it must have restored.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(layout(), kStart);
        std::vector<std::string> args = {VANTILE_KDE_GUARDIAN_PROBE, kwin_->socket(), VANTILE_EXE};
        args.insert(args.end(), c.edits.begin(), c.edits.end());
        // The probe applies the edits and prints "applied"; ending it either sends SIGKILL or lets
        // it exit, and the status check tells which happened.
        Probe probe(args);
        ASSERT_EQ(probe.line(), "applied");
        EXPECT_EQ(layout(), c.changed);
        const int status = probe.end(c.kill);
        EXPECT_EQ(c.kill ? WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL : WIFEXITED(status), true);
        // Restoring happens asynchronously after the probe ends, so the layout is polled.
        EXPECT_TRUE(eventually([&] { return layout() == kStart; })) << layout();
    }
}

TEST_F(KdePlatformTest, TheGuardianRestoresOnlyWhatItStillHolds)
{
    // The probe changes the second output; another client then changes the first, which pulls
    // the second beside it: only the second's mode comes back, where the other client put it.
    {
        Probe probe({VANTILE_KDE_GUARDIAN_PROBE, kwin_->socket(), VANTILE_EXE, "Virtual-1:mode=960x540"});
        ASSERT_EQ(probe.line(), "applied");
        elsewhere([&](KdePlatform& other, ConfigRef config) {
            const DisplayID first = named("Virtual-0");
            ASSERT_EQ(other.configurator().configureMode(config, first, modeOf(other, first, 960, 540)), kSuccess);
        });
        EXPECT_EQ(layout(), "main 1920x1080@2+0+0, 1920x1080@2+960+0");
        probe.end(true);
    }
    // The second output's mode comes back, and the output sits beside the first at its new width
    // of 960.
    EXPECT_TRUE(eventually([&] { return layout() == "main 1920x1080@2+0+0, 1920x1080@1+960+0"; })) << layout();

    // What the application keeps for the session, or puts back itself, is released: a later
    // change by another client stays when the application ends.
    {
        std::string why;
        auto mine = KdePlatform::open(kwin_->socket(), &why);
        ASSERT_TRUE(mine) << why;
        DisplayConfigurator& configurator = mine->configurator();
        const DisplayID first = named("Virtual-0"), second = named("Virtual-1");
        auto change = [&](DisplayID display, int width, int height, std::int32_t scope) {
            ConfigRef config;
            EXPECT_EQ(configurator.begin(&config), kSuccess);
            EXPECT_EQ(configurator.configureMode(config, display, modeOf(*mine, display, width, height)), kSuccess);
            return configurator.complete(config, scope);
        };
        // Changed for the application, then kept for the session: the guardian should release
        // output 1.
        EXPECT_EQ(change(first, 1920, 1080, configscope::kApplicationOnly), kSuccess);
        EXPECT_EQ(change(first, 1920, 1080, configscope::kLoginSession), kSuccess);
        // Changed and then set back for the application only, so the settle finds the held value
        // and the output is released.
        EXPECT_EQ(change(second, 960, 540, configscope::kApplicationOnly), kSuccess);
        EXPECT_EQ(change(second, 1920, 1080, configscope::kApplicationOnly), kSuccess);
        EXPECT_EQ(layout(), "main 1920x1080@1+0+0, 1920x1080@1+1920+0");
        elsewhere([&](KdePlatform& other, ConfigRef config) {
            ASSERT_EQ(other.configurator().configureMode(config, second, modeOf(other, second, 960, 540)), kSuccess);
        });
    }
    // After mine closes, this wait gives any restore time to happen; the other client's 960x540 on
    // the second output must remain.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(layout(), "main 1920x1080@1+0+0, 1920x1080@2+1920+0");
}

TEST_F(KdePlatformTest, TheGuardianRefusesGarbage)
{
    OwnedFd mine, theirs;
    ASSERT_TRUE(makeSocketPair(mine, theirs));
    // The guardian child gets one end of the socket pair; the parent's copy is then closed so the
    // child sees end of input when mine is closed.
    ChildProcess guardian(VANTILE_EXE, {VANTILE_EXE, kGuardianFlag, kwin_->socket()}, theirs.get());
    theirs.reset();
    // The first byte must be the ready signal, with up to 20 s allowed for it.
    ASSERT_EQ(receiveByte(mine.get(), 20000), std::uint8_t(guardian::kReady));
    auto ask = [&](const std::string& request) -> char {
        EXPECT_EQ(::send(mine.get(), request.data(), request.size(), MSG_NOSIGNAL), ssize_t(request.size()));
        // An answer missing after 10 s becomes '?', which fails any comparison.
        return char(receiveByte(mine.get(), 10000).value_or('?'));
    };
    const std::string second = std::to_string(named("Virtual-1"));
    // Each of these is refused: an unknown verb, id 0, a large id, trailing bytes, a capitalised
    // verb, an overlong line and a signed id.
    for (const std::string& request : {std::string("hello\n"), std::string("hold 0\n"), std::string("hold 99999\n"),
                                       "hold " + second + "x\n", "HOLD " + second + "\n", std::string(5000, 'h') + "\n",
                                       "hold -" + second + "\n"}) {
        SCOPED_TRACE(request.substr(0, 40));
        EXPECT_EQ(ask(request), guardian::kNo);
    }
    EXPECT_EQ(ask("hold " + second + "\n"), guardian::kYes);
    // Released before the end, so closing the socket must leave the layout untouched.
    EXPECT_EQ(ask("release " + second + "\n"), guardian::kYes);
    mine.reset();
    EXPECT_TRUE(guardian.waitForExit(10000));
    EXPECT_EQ(layout(), kStart);
}

} // namespace
} // namespace vantile::platform::kde

#endif

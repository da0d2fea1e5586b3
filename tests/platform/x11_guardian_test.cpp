// The guardian of the X11 platform: changes made for the application only are undone when the
// application ends, however it ends. Against Xorg with the dummy video driver; xrandr is the
// reference for what the server shows.
#include "platform/display_services.h"

#ifdef VANTILE_HAVE_X11_PLATFORM

#include "platform/local_process.h"
#include "platform/x11/x11_guardian.h"
#include "platform/x11/x11_platform.h"
#include "platform/x11/x11_transfer_tables.h"
#include "support/probe_process.h"
#include "support/dummy_x_server.h"

#include <gtest/gtest.h>
#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace vantile::platform::x11 {
namespace {

using Clock = std::chrono::steady_clock;

// Each test runs against a fresh dummy X server started in SetUp. Helpers read the screen through
// xrandr and through a separate XCB client, so the checks see what the server shows rather than
// anything the platform under test holds.
class X11GuardianTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string why;
        server_ = test::DummyXServer::start(&why);
        if (!server_)
            GTEST_SKIP() << "The guardian tests need a dummy X server: " << why;
        ASSERT_TRUE(sh("xrandr --newmode 1280x720_60 74.25 1280 1390 1430 1650 720 725 730 750 +hsync +vsync"));
        ASSERT_TRUE(sh("xrandr --newmode 1024x768_60 65 1024 1048 1184 1344 768 771 777 806 -hsync -vsync"));
        // Both added modes go on all four outputs, so any of them can later switch to 1280x720 or
        // 1024x768.
        for (const char* output : {"DUMMY0", "DUMMY1", "DUMMY2", "DUMMY3"})
            ASSERT_TRUE(sh(std::string("xrandr --addmode ") + output + " 1280x720_60 && xrandr --addmode " + output
                           + " 1024x768_60"));
        // The starting layout every test assumes: DUMMY0 at 1920x1080 at the origin, DUMMY1 to its
        // right at x = 1920 and primary, DUMMY2 below DUMMY0 at y = 1080; DUMMY3 is given no mode
        // here.
        ASSERT_TRUE(sh("xrandr --output DUMMY0 --mode 1920x1080 --pos 0x0"
                       " --output DUMMY1 --mode 1280x720_60 --pos 1920x0 --primary"
                       " --output DUMMY2 --mode 1024x768_60 --pos 0x1080"));
    }

    // Runs a shell command against the test server; its output goes to out when out is given.
    bool sh(const std::string& command, std::string* out = nullptr) { return server_->run(command, out); }

    // What the server shows, as xrandr reports it: "NAME WxH+X+Y [primary]" of every shown
    // output, one per line.
    std::string layout()
    {
        std::string text;
        EXPECT_TRUE(sh("xrandr --query", &text));
        std::istringstream in(text);
        std::string shown;
        for (std::string line; std::getline(in, line);) {
            std::istringstream words(line);
            std::string name, state, word, geometry;
            words >> name >> state;
            // Mode lines start with a space, and outputs that are not connected are skipped.
            if (line.empty() || line[0] == ' ' || state != "connected")
                continue;
            bool primary = false;
            // The first WxH+X+Y word is the geometry; primary is noticed only if it comes before
            // that word, as it does in xrandr's output.
            while (words >> word) {
                int w, h, x, y;
                if (word == "primary")
                    primary = true;
                else if (std::sscanf(word.c_str(), "%dx%d+%d+%d", &w, &h, &x, &y) == 4) {
                    geometry = word;
                    break;
                }
            }
            // A connected output without a geometry is switched off and left out, so switching an
            // output off drops its line.
            if (!geometry.empty())
                shown += name + " " + geometry + (primary ? " primary" : "") + "\n";
        }
        return shown;
    }

    // The gamma ramps of every CRTC, by CRTC, read by a client of its own.
    std::map<std::uint32_t, GammaRamps> ramps()
    {
        std::map<std::uint32_t, GammaRamps> all;
        // A connection of its own, so the ramps are what any client of the server reads.
        xcb_connection_t* c = xcb_connect(server_->display().c_str(), nullptr);
        xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        auto* res = xcb_randr_get_screen_resources_current_reply(c, xcb_randr_get_screen_resources_current(c, root),
                                                                 nullptr);
        for (int i = 0; res && i < xcb_randr_get_screen_resources_current_crtcs_length(res); ++i) {
            const std::uint32_t crtc = xcb_randr_get_screen_resources_current_crtcs(res)[i];
            // A CRTC whose ramps cannot be read is recorded with empty ramps rather than skipped.
            all[crtc] = currentRamps(c, crtc).value_or(GammaRamps{});
        }
        // The reply was allocated by XCB and is released with free; a null reply leaves the map
        // empty.
        std::free(res);
        xcb_disconnect(c);
        return all;
    }

    void setRampsOf(std::uint32_t crtc, const GammaRamps& r)
    {
        xcb_connection_t* c = xcb_connect(server_->display().c_str(), nullptr);
        EXPECT_TRUE(setRamps(c, crtc, r));
        xcb_disconnect(c);
    }

    // Waits up to ten seconds for `done` to hold.
    template <typename Condition>
    bool eventually(Condition done)
    {
        // Polls every 100 ms until done holds or ten seconds pass, because the restore comes some
        // time after the application ends.
        const auto deadline = Clock::now() + std::chrono::seconds(10);
        while (!done()) {
            if (Clock::now() >= deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return true;
    }

    DisplayID outputNamed(X11Platform& platform, const std::string& name)
    {
        auto snap = platform.connection().snapshot();
        for (const RandrOutput& o : snap->outputs)
            if (o.name == name)
                return o.id;
        // 0 when no output has that name.
        return 0;
    }

    ModeRef modeOf(X11Platform& platform, DisplayID display, int width, int height)
    {
        // The first mode of that size, or null; a missing mode list counts as empty.
        for (const ModeRef& m : platform.displays().allModes(display, true).value_or(std::vector<ModeRef>{}))
            if (m->width == width && m->height == height)
                return m;
        return nullptr;
    }

    std::unique_ptr<test::DummyXServer> server_;
};

using Probe = test::ProbeProcess;

TEST_F(X11GuardianTest, WhateverWayTheApplicationEndsItsChangesAreUndone)
{
    // Each case prepares the server and has a probe process apply its edits through the
    // application. It checks the layout while the probe lives, ends the probe by SIGKILL or
    // normally, and then waits for the layout and ramps to come back.
    const struct {
        const char* name;
        const char* setup;
        std::vector<std::string> edits;
        const char* changed; // the layout while the probe lives
        bool kill;
    } cases[] = {
        // Mode, arrangement, the main display, an output switched off and a gamma ramp, ended by
        // SIGKILL.
        {"killed", "true",
         {"DUMMY1:gamma=0.5", "DUMMY2:mode=1280x720", "DUMMY2:at=0,0", "DUMMY1:at=1280,0", "DUMMY0:off"},
         "DUMMY1 1280x720+1280+0\nDUMMY2 1280x720+0+0 primary\n",
         true},
        // A mirror stopped and another one made, and a gamma ramp, ended normally.
        {"exits", "xrandr --output DUMMY3 --mode 1280x720_60 --same-as DUMMY1",
         {"DUMMY3:mirror=", "DUMMY2:mirror=DUMMY0", "DUMMY0:gamma=0.8"},
         "DUMMY0 1920x1080+0+0\nDUMMY1 1280x720+1920+0 primary\nDUMMY2 1920x1080+0+0\nDUMMY3 1280x720+3200+0\n",
         false},
        // The main display elsewhere, DUMMY0 made to show what DUMMY3 shows: only DUMMY0 goes
        // back, and DUMMY3 stays where it is, however the application ends.
        {"mirror killed", "xrandr --output DUMMY3 --mode 1024x768_60 --pos 3200x0",
         {"DUMMY0:mirror=DUMMY3", "DUMMY1:gamma=0.5"},
         "DUMMY0 1024x768+3200+0\nDUMMY1 1280x720+1920+0 primary\nDUMMY2 1024x768+0+1080\nDUMMY3 1024x768+3200+0\n",
         true},
        {"mirror exits", "true", {"DUMMY0:mirror=DUMMY3", "DUMMY1:gamma=0.5"},
         "DUMMY0 1024x768+3200+0\nDUMMY1 1280x720+1920+0 primary\nDUMMY2 1024x768+0+1080\nDUMMY3 1024x768+3200+0\n",
         false},
    };
    // Cases run in order on one server, so each setup builds on what earlier cases left; mirror
    // exits sets nothing and relies on DUMMY3 at 3200x0 from mirror killed. In exits, DUMMY3 lands
    // at x = 3200, DUMMY1's right edge (1920 + 1280).
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(sh(c.setup));
        const std::string before = layout();
        const auto rampsBefore = ramps();
        // The probe gets the server's display and the application's executable, followed by the
        // edits as NAME:setting words.
        std::vector<std::string> args = {VANTILE_GUARDIAN_PROBE, server_->display(), VANTILE_EXE};
        args.insert(args.end(), c.edits.begin(), c.edits.end());
        Probe probe(args);
        // The probe prints applied once the edits are in force, so the layout check that follows
        // sees them.
        ASSERT_EQ(probe.line(), "applied");
        EXPECT_EQ(layout(), c.changed);
        // Every case changes a gamma ramp, so the ramps must differ while the probe lives.
        EXPECT_NE(ramps(), rampsBefore);
        const int status = probe.end(c.kill);
        // A killed probe must have died by SIGKILL and a normal one must have exited; the same
        // restore is expected either way.
        EXPECT_EQ(c.kill ? WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL : WIFEXITED(status), true);
        // The check waits because the restore follows the application's end, and it prints the
        // layout if the layout never returns.
        EXPECT_TRUE(eventually([&] { return layout() == before && ramps() == rampsBefore; })) << layout();
    }
}

TEST_F(X11GuardianTest, OnlyTheChangesInForceAreUndone)
{
    // DUMMY3 mirrors DUMMY1, and DUMMY2 moves to 1280x720 before the probe starts; the probe's
    // changes are measured against these values.
    ASSERT_TRUE(sh("xrandr --output DUMMY3 --mode 1280x720_60 --same-as DUMMY1 --output DUMMY2 --mode 1280x720_60"));
    Probe probe({VANTILE_GUARDIAN_PROBE, server_->display(), VANTILE_EXE, "DUMMY2:mode=1024x768"});
    ASSERT_EQ(probe.line(), "applied");
    // Put back by the application itself, then changed by another program: that change stays.
    ASSERT_EQ(probe.apply("DUMMY2:mode=1280x720@60"), "applied");
    ASSERT_TRUE(sh("xrandr --output DUMMY2 --pos 0x1200"));
    // Kept for the session, with the mirror that followed its source.
    ASSERT_EQ(probe.apply("DUMMY1:mode=1024x768"), "applied");
    ASSERT_EQ(probe.apply("session DUMMY1:mode=1024x768"), "applied");
    // Held when the application ends: back to what it showed right before.
    ASSERT_EQ(probe.apply("DUMMY2:mode=1024x768"), "applied");
    EXPECT_EQ(layout(), "DUMMY0 1920x1080+0+0\nDUMMY1 1024x768+1920+0 primary\nDUMMY2 1024x768+0+1200\n"
                        "DUMMY3 1024x768+1920+0\n");
    // Killed while only DUMMY2's last change is in force, so DUMMY2 alone returns to 1280x720, at
    // the 0x1200 position another program gave it.
    probe.end(true);
    const std::string expected = "DUMMY0 1920x1080+0+0\nDUMMY1 1024x768+1920+0 primary\nDUMMY2 1280x720+0+1200\n"
                                 "DUMMY3 1024x768+1920+0\n";
    EXPECT_TRUE(eventually([&] { return layout() == expected; })) << layout();
}

TEST_F(X11GuardianTest, WhatTheApplicationKeepsOrPutsBackItselfIsReleased)
{
    // Gives the platform the application's executable as its guardian program for the rest of the
    // test.
    ScopedExecutable guardianProgram{std::string(VANTILE_EXE)};
    const auto rampsBefore = ramps();
    std::uint32_t secondCrtc = 0, thirdCrtc = 0;
    GammaRamps elsewhere;
    {
        // The platform lives only inside this block, so the checks after the block see what is
        // restored once it is gone.
        std::string why;
        auto platform = X11Platform::open(server_->display(), &why);
        ASSERT_TRUE(platform) << why;
        DisplayConfigurator& configurator = platform->configurator();
        const DisplayID first = outputNamed(*platform, "DUMMY0");
        const DisplayID second = outputNamed(*platform, "DUMMY1");
        const DisplayID third = outputNamed(*platform, "DUMMY2");
        // Applies one mode change in a configuration of its own and returns the result of
        // completing it with the given scope.
        auto change = [&](DisplayID display, int width, int height, std::int32_t scope) {
            ConfigRef config;
            EXPECT_EQ(configurator.begin(&config), kSuccess);
            EXPECT_EQ(configurator.configureMode(config, display, modeOf(*platform, display, width, height)), kSuccess);
            return configurator.complete(config, scope);
        };
        // Kept as a preview is kept: the same setting again for the session.
        EXPECT_EQ(change(third, 1280, 720, configscope::kApplicationOnly), kSuccess);
        // After these two calls DUMMY2 stays at 1280x720 once the platform is gone.
        EXPECT_EQ(change(third, 1280, 720, configscope::kLoginSession), kSuccess);
        // Two changes of the first output for the application only: the first hold is what
        // counts. The outputs beside and below it follow its edges.
        EXPECT_EQ(change(first, 1280, 720, configscope::kApplicationOnly), kSuccess);
        // DUMMY0's first hold recorded its 1920x1080 state, and the second change does not replace
        // it, so 1920x1080 is what comes back.
        EXPECT_EQ(change(first, 1024, 768, configscope::kApplicationOnly), kSuccess);
        // DUMMY1 follows DUMMY0's right edge to x = 1024, and DUMMY2 follows its bottom edge to y
        // = 768.
        EXPECT_EQ(layout(), "DUMMY0 1024x768+0+0\nDUMMY1 1280x720+1024+0 primary\nDUMMY2 1280x720+0+768\n");

        // Ramps: the second output's is put back by the application itself, so a ramp another
        // client sets afterwards stays; the third output's is left installed.
        TransferTables& tables = platform->transferTables();
        // At least two entries are needed because the dim ramp divides by size - 1.
        const std::uint32_t size = tables.capacity(second);
        ASSERT_GE(size, 2u);
        std::vector<float> red(size), green(size), blue(size), dim(size);
        std::uint32_t count = 0;
        ASSERT_EQ(tables.read(second, size, red.data(), green.data(), blue.data(), &count), kSuccess);
        // A linear ramp from 0 to 0.5: entry i of n is 0.5 * i / (n - 1).
        for (std::uint32_t i = 0; i < size; ++i)
            dim[i] = 0.5f * float(i) / float(size - 1);
        EXPECT_EQ(tables.install(second, size, dim.data(), dim.data(), dim.data()), kSuccess);
        EXPECT_EQ(tables.install(third, size, dim.data(), dim.data(), dim.data()), kSuccess);
        // Uses count, the number of entries actually read, which may be fewer than size.
        EXPECT_EQ(tables.install(second, count, red.data(), green.data(), blue.data()), kSuccess);
        auto snap = platform->connection().snapshot();
        secondCrtc = snap->output(second)->crtc;
        thirdCrtc = snap->output(third)->crtc;
        EXPECT_EQ(ramps()[secondCrtc], rampsBefore.at(secondCrtc));
        EXPECT_NE(ramps()[thirdCrtc], rampsBefore.at(thirdCrtc));
        // The red channel reversed gives a ramp that another client sets after the application's
        // own restore; it must survive the platform's end.
        elsewhere = rampsBefore.at(secondCrtc);
        std::reverse(elsewhere.red.begin(), elsewhere.red.end());
        setRampsOf(secondCrtc, elsewhere);
    }
    // DUMMY2's ramp was left installed, so it comes back only after the platform is gone.
    EXPECT_TRUE(eventually([&] { return ramps()[thirdCrtc] == rampsBefore.at(thirdCrtc); }));
    // DUMMY0 is back at 1920x1080, DUMMY1 back at x = 1920, and DUMMY2 keeps the session's
    // 1280x720 below them.
    EXPECT_EQ(layout(), "DUMMY0 1920x1080+0+0\nDUMMY1 1280x720+1920+0 primary\nDUMMY2 1280x720+0+1080\n");
    EXPECT_EQ(ramps()[secondCrtc], elsewhere);
}

TEST_F(X11GuardianTest, WithoutAGuardianAChangeForTheApplicationFailsAndChangesNothing)
{
    std::string why;
    auto platform = X11Platform::open(server_->display(), &why);
    ASSERT_TRUE(platform) << why;
    DisplayConfigurator& configurator = platform->configurator();
    const DisplayID third = outputNamed(*platform, "DUMMY2");
    const std::string before = layout();
    const auto rampsBefore = ramps();
    using Program = std::optional<std::string>;
    // Two ways of having no working guardian: no executable at all, and a program that exits at
    // once.
    for (const Program& program : {Program(), Program("/bin/true")}) {
        SCOPED_TRACE(program.value_or("no executable"));
        ScopedExecutable guardianProgram(program);
        ConfigRef config;
        ASSERT_EQ(configurator.begin(&config), kSuccess);
        ASSERT_EQ(configurator.configureOrigin(config, third, 1920, 720), kSuccess);
        // Refused, and the layout must be unchanged: a change for the application is not made when
        // nothing could undo it.
        EXPECT_EQ(configurator.complete(config, configscope::kApplicationOnly), kInvalidOperation);
        EXPECT_EQ(layout(), before);
        // Nor is a gamma ramp installed that nothing could put back.
        const std::vector<float> dim = {0.0f, 0.5f};
        EXPECT_EQ(platform->transferTables().install(third, 2, dim.data(), dim.data(), dim.data()), kInvalidOperation);
        EXPECT_EQ(ramps(), rampsBefore);
    }
    // For the session no guardian is needed.
    ScopedExecutable none(std::nullopt);
    ConfigRef config;
    ASSERT_EQ(configurator.begin(&config), kSuccess);
    ASSERT_EQ(configurator.configureOrigin(config, third, 1920, 720), kSuccess);
    EXPECT_EQ(configurator.complete(config, configscope::kLoginSession), kSuccess);
    EXPECT_NE(layout(), before);
}

TEST_F(X11GuardianTest, TheGuardianRefusesGarbageAndRestoresOnlyWhatItHolds)
{
    std::string why;
    auto platform = X11Platform::open(server_->display(), &why);
    ASSERT_TRUE(platform) << why;
    // Output identifiers and CRTC numbers as decimal text, the form the guardian's requests use.
    const std::string second = std::to_string(outputNamed(*platform, "DUMMY1"));
    const std::string third = std::to_string(outputNamed(*platform, "DUMMY2"));
    auto snap = platform->connection().snapshot();
    const std::uint32_t secondCrtc = snap->output(outputNamed(*platform, "DUMMY1"))->crtc;
    const std::uint32_t thirdCrtc = snap->output(outputNamed(*platform, "DUMMY2"))->crtc;
    const std::string before = layout();
    const auto rampsBefore = ramps();

    // A descriptor left open across programs by mistake must not reach the guardian.
    const int stray = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(stray, 0);
    OwnedFd mine, theirs;
    ASSERT_TRUE(makeSocketPair(mine, theirs));
    // Starts the guardian directly with the guardian flag and the server's display, and passes it
    // its end of the socket pair.
    ChildProcess guardian(VANTILE_EXE, {VANTILE_EXE, kGuardianFlag, server_->display()}, theirs.get());
    // The test's copy of the guardian's end is closed, so closing mine later is the only thing
    // that closes the channel.
    theirs.reset();
    ::close(stray);
    // The guardian reports readiness with a single byte before any request is sent.
    ASSERT_EQ(receiveByte(mine.get(), 20000), std::uint8_t(guardian::kReady));
    EXPECT_EQ(::getsid(guardian.pid()), guardian.pid()) << "a session of its own";
    std::vector<std::string> descriptors;
    // Only the first seven characters of each link target are kept, enough to tell socket:[...]
    // from /dev/null.
    for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(guardian.pid()) + "/fd"))
        descriptors.push_back(entry.path().filename().string() + " "
                              + std::filesystem::read_symlink(entry.path()).string().substr(0, 7));
    // Sorted by descriptor number as integers, so 10 would not come before 2.
    std::sort(descriptors.begin(), descriptors.end(), [](const std::string& a, const std::string& b) {
        return std::stoi(a) < std::stoi(b);
    });
    ASSERT_EQ(descriptors.size(), 4u) << "its channel, two null devices and the X connection";
    EXPECT_EQ(descriptors[0], "0 socket:");
    EXPECT_EQ(descriptors[1], "1 /dev/nu");
    EXPECT_EQ(descriptors[2], "2 /dev/nu");
    EXPECT_EQ(descriptors[3], "3 socket:");

    auto ask = [&](const std::string& request) -> char {
        // MSG_NOSIGNAL makes a send to a closed guardian fail instead of raising SIGPIPE in the
        // test.
        EXPECT_EQ(::send(mine.get(), request.data(), request.size(), MSG_NOSIGNAL), ssize_t(request.size()));
        // A reply that does not arrive within the wait becomes '?'.
        return char(receiveByte(mine.get(), 10000).value_or('?'));
    };
    // Every request here must be refused: an unknown verb, a missing, zero, signed, overflowing or
    // unknown number, trailing characters, wrong case, a carriage return, an overlong line, an
    // embedded NUL, bytes that are not text, a ramp hold naming an output instead of a CRTC, and a
    // misspelled verb.
    const std::string refused[] = {
        "hello\n", "hold\n", "hold \n", "hold 0\n", "hold -5\n", "hold +5\n", "hold 4294967296\n", "hold 99999\n",
        "hold " + second + "x\n", "hold " + second + " " + second + "\n", "HOLD " + second + "\n",
        "hold " + second + "\r\n", "release " + second + " \n", std::string(5000, 'h') + "\n",
        std::string("hold \0", 6) + second + "\n", "\xff\xfe\n", "hold-ramp 99999\n", "hold-ramp " + second + "\n",
        "hold-ramp\n", "hold-ramps " + std::to_string(thirdCrtc) + "\n",
    };
    for (const std::string& request : refused) {
        SCOPED_TRACE(request.substr(0, 40));
        EXPECT_EQ(ask(request), guardian::kNo);
    }
    // Held and released, the second output and its ramp stay as they are then; the third is
    // held twice, and the first hold counts.
    EXPECT_EQ(ask("hold " + second + "\n"), guardian::kYes);
    EXPECT_EQ(ask("hold " + third + "\n"), guardian::kYes);
    EXPECT_EQ(ask("hold-ramp " + std::to_string(secondCrtc) + "\n"), guardian::kYes);
    EXPECT_EQ(ask("hold-ramp " + std::to_string(thirdCrtc) + "\n"), guardian::kYes);
    // Both CRTCs get the ramp with green reversed, and DUMMY2 is moved and switched to 1280x720,
    // all while they are held.
    GammaRamps reversed = rampsBefore.at(thirdCrtc);
    std::reverse(reversed.green.begin(), reversed.green.end());
    setRampsOf(thirdCrtc, reversed);
    setRampsOf(secondCrtc, reversed);
    ASSERT_TRUE(sh("xrandr --output DUMMY2 --mode 1280x720_60 --pos 0x1200"));
    // Holding DUMMY2 and its ramp again after the change is accepted, but the first hold still
    // counts, so the state before the change is what returns.
    EXPECT_EQ(ask("hold " + third + "\n"), guardian::kYes);
    EXPECT_EQ(ask("hold-ramp " + std::to_string(thirdCrtc) + "\n"), guardian::kYes);
    // Released, DUMMY1 and its ramp keep whatever they show when the guardian ends, including the
    // xrandr move below.
    EXPECT_EQ(ask("release " + second + "\n"), guardian::kYes);
    EXPECT_EQ(ask("release-ramp " + std::to_string(secondCrtc) + "\n"), guardian::kYes);
    ASSERT_TRUE(sh("xrandr --output DUMMY1 --pos 1920x300"));

    // Closing the test's end of the channel ends the guardian, which then restores what it still
    // holds.
    mine.reset();
    ASSERT_TRUE(guardian.waitForExit(20000));
    // DUMMY1 stays at 1920x300 as moved, and DUMMY2 returns to 1024x768 at 0x1080.
    EXPECT_EQ(layout(), "DUMMY0 1920x1080+0+0\nDUMMY1 1280x720+1920+300 primary\nDUMMY2 1024x768+0+1080\n");
    EXPECT_NE(layout(), before);
    EXPECT_EQ(ramps()[thirdCrtc], rampsBefore.at(thirdCrtc));
    EXPECT_EQ(ramps()[secondCrtc], reversed);
}

} // namespace
} // namespace vantile::platform::x11

#endif

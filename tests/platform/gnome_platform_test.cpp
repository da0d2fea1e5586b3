// The GNOME platform against a headless GNOME compositor with two virtual monitors (Meta-0 at
// 1920x1080, with scales 1 and 2, and Meta-1 at 1280x1024) on a private session bus. What the
// compositor answers another client of its own is the reference.
#include "platform/display_services.h"

#ifdef VANTILE_HAVE_GNOME_PLATFORM

#include "display/display_edit.h"
#include "display/display_preview.h"
#include "display/display_state.h"
#include "platform/gnome/gnome_configurator.h"
#include "platform/gnome/gnome_platform.h"
#include "platform/local_process.h"
#include "support/mutter_session.h"
#include "support/process.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace vantile::platform::gnome {
namespace {

using Clock = std::chrono::steady_clock;

// The platform, the listing and the reconfiguration callbacks are all compared against these
// values, so each one must come from the same connector name that the compositor reports.
const DisplayID kMeta0 = connectorIdentifier("Meta-0");
const DisplayID kMeta1 = connectorIdentifier("Meta-1");

class GnomePlatformTest : public ::testing::Test {
protected:
    // The steps run in a fixed order: first the compositor session, then this process's platform
    // on its bus, then a second, independent client of the same compositor. A GTEST_SKIP here
    // returns only from this helper, but the framework checks for a recorded skip after SetUp
    // returns, so the test body does not run.
    void start(const std::vector<std::string>& monitors)
    {
        std::string why;
        session_ = test::MutterSession::start(monitors, &why);
        if (!session_)
            GTEST_SKIP() << "The GNOME platform tests need a headless mutter: " << why;
        // The platform and the other client both connect to the session's private bus and never to
        // the user's own.
        platform_ = GnomePlatform::open(session_->address(), &why);
        ASSERT_TRUE(platform_) << why;
        other_ = DisplayConfigBus::open(session_->address(), &why);
        ASSERT_TRUE(other_) << why;
        // This is emplaced last because it is built from the opened platform; TearDown resets it
        // before the platform it was given.
        installed_.emplace(*platform_);
    }
    void SetUp() override { start({"1920x1080", "1280x1024"}); }
    void TearDown() override
    {
        // The order matters: the installation is dropped first and the platform second, so no
        // installed platform is left pointing at one already destroyed.
        installed_.reset();
        platform_.reset();
    }

    // What the compositor shows, as another client reads it: one line per logical monitor,
    // "CONNECTORS XxY scale S transform T [primary]", in the compositor's order.
    std::string layout()
    {
        // The state is read through the second client rather than this process's platform, so each
        // check reflects what the compositor actually applied.
        const std::optional<MutterState> state = other_->state();
        if (!state)
            return "no answer";
        std::ostringstream text;
        for (const MutterLogical& l : state->logicals) {
            // A monitor's connectors are joined with "+", and the last one is followed by a space;
            // the last one is recognised by its address. Two mirrored connectors therefore print
            // as "Meta-1+Meta-2 ".
            for (const std::string& c : l.connectors)
                text << c << (&c == &l.connectors.back() ? " " : "+");
            // The origin is printed as XxY: a logical monitor at x 1920 and y 0 gives "1920x0".
            text << l.x << "x" << l.y << " scale " << l.scale << " transform " << l.transform
                 << (l.primary ? " primary" : "") << "\n";
        }
        return text.str();
    }

    // Waits up to ten seconds for the layout.
    bool becomes(const std::string& wanted)
    {
        // The compositor is asked again every 50 ms. If the layout already matches, the method
        // returns true without sleeping.
        const auto deadline = Clock::now() + std::chrono::seconds(10);
        while (layout() != wanted) {
            if (Clock::now() >= deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return true;
    }

    // Another client applies a layout on the present state.
    void otherApplies(const std::vector<LayoutLogical>& layout)
    {
        // A fresh serial is read just before applying, because the compositor refuses an apply
        // made against a serial that is no longer current.
        const std::optional<MutterState> state = other_->state();
        ASSERT_TRUE(state);
        // The fields of each LayoutLogical go in the order x, y, scale, transform, primary, then
        // connector and mode, as the layouts these calls produce show. A failed ASSERT returns
        // only from this helper.
        ASSERT_EQ(other_->apply(state->serial, ApplyMethod::temporary, layout), DisplayConfigBus::Outcome::applied);
    }

    OvraDisplay listed(DisplayID id)
    {
        for (const OvraDisplay& d : DisplaySystem::list())
            if (d.id == id)
                return d;
        // The failure is non-fatal, so the test continues with an empty display.
        ADD_FAILURE() << id << " is not listed";
        return {};
    }

    // This is the layout that SetUp's two monitors produce: Meta-0 is primary at the origin, and
    // Meta-1 sits to its right at x 1920, which is Meta-0's width.
    static constexpr const char* kStart = "Meta-0 0x0 scale 1 transform 0 primary\n"
                                          "Meta-1 1920x0 scale 1 transform 0\n";

    // Members are destroyed in reverse order, so the session, and with it the compositor and its
    // bus, outlives every client that is connected to it.
    std::unique_ptr<test::MutterSession> session_;
    std::unique_ptr<GnomePlatform> platform_;
    std::unique_ptr<DisplayConfigBus> other_;
    std::optional<ScopedPlatform> installed_;
    // A guardian is this program's own executable.
    ScopedExecutable helper_{std::string(VANTILE_EXE)};
};

TEST_F(GnomePlatformTest, TheListingShowsWhatTheCompositorAnswers)
{
    // This is a precondition: every check below assumes the starting layout.
    ASSERT_EQ(layout(), kStart);
    // The executable runs as a separate process, with no world file and pointed at the private
    // session's bus and runtime directory, so it lists what the compositor answers.
    const test::RunResult run = test::runVantile(
        {"--list-displays"}, {{"VANTILE_PLATFORM", "gnome"}, {"VANTILE_WORLD", ""},
                              {"DBUS_SESSION_BUS_ADDRESS", session_->address()},
                              {"XDG_RUNTIME_DIR", session_->runtimeDirectory()}});
    ASSERT_EQ(run.status, 0) << run.err;
    // Meta-0 lists two modes (the same size at scale 1 and at scale 2), and Meta-1 lists one.
    const std::string expected = "[\n"
                                 "  {\n"
                                 "    \"activeMode\" : \"1920 × 1080 · 1× · 60 Hz\",\n"
                                 "    \"availableModes\" : 2,\n"
                                 "    \"builtIn\" : false,\n"
                                 "    \"id\" : " + std::to_string(kMeta0) + ",\n"
                                 "    \"main\" : true,\n"
                                 "    \"name\" : \"MetaVendor (Meta-0)\"\n"
                                 "  },\n"
                                 "  {\n"
                                 "    \"activeMode\" : \"1280 × 1024 · 1× · 60 Hz\",\n"
                                 "    \"availableModes\" : 1,\n"
                                 "    \"builtIn\" : false,\n"
                                 "    \"id\" : " + std::to_string(kMeta1) + ",\n"
                                 "    \"main\" : false,\n"
                                 "    \"name\" : \"MetaVendor (Meta-1)\"\n"
                                 "  }\n"
                                 "]\n";
    EXPECT_EQ(run.out, expected);

    // The details the listing leaves out, in this process.
    DisplayServices& d = platform_->displays();
    // Meta-1's bounds are its origin in the layout, with its own mode as the size.
    EXPECT_EQ(d.bounds(kMeta1), (Rect{1920, 0, 1280, 1024}));
    ASSERT_TRUE(d.uuid(kMeta0));
    EXPECT_NE(d.uuid(kMeta0), d.uuid(kMeta1));
    // The UUID lookup has to round-trip back to the same display.
    EXPECT_EQ(d.displayForUuid(*d.uuid(kMeta1)), kMeta1);
    const OvraDisplay first = listed(kMeta0);
    ASSERT_EQ(first.modes.size(), 2u);
    // The scale-2 mode is labelled by its logical size: 1920/2 by 1080/2 gives 960 × 540.
    EXPECT_EQ(first.modes[1].modeLabel().toStdString(), "960 × 540 · HiDPI · 60 Hz");
    EXPECT_EQ(first.defaultLogicalWidth, 1920);
}

// Each kind of change, previewed for the application only, then kept or reverted.
TEST_F(GnomePlatformTest, EveryKindOfChangeIsKeptOrReverted)
{
    struct Case {
        const char* name;
        // The edit is a function, so listed() reads the displays fresh each time it runs, after
        // any change that earlier runs left behind.
        std::function<DisplayEdit()> edit;
        const char* shown;
    };
    // Moves centre the moved monitor along the chosen edge. Below: x = (1920 − 1280) / 2 = 320 and
    // y = 1080. Left: Meta-1 takes x 0 and Meta-0 shifts to x 1280, while y = (1080 − 1024) / 2 =
    // 28.
    const std::vector<Case> cases = {
        {"HiDPI mode", [&] { return DisplayEdit::mode(listed(kMeta0), listed(kMeta0).modes[1]); },
         "Meta-0 0x0 scale 2 transform 0 primary\nMeta-1 1920x0 scale 1 transform 0\n"},
        {"move below", [&] { return DisplayEdit::move(listed(kMeta1), listed(kMeta0), OvraEdge::below); },
         "Meta-0 0x0 scale 1 transform 0 primary\nMeta-1 320x1080 scale 1 transform 0\n"},
        {"move left", [&] { return DisplayEdit::move(listed(kMeta1), listed(kMeta0), OvraEdge::left); },
         "Meta-0 1280x0 scale 1 transform 0 primary\nMeta-1 0x28 scale 1 transform 0\n"},
        {"main", [&] { return DisplayEdit::main(listed(kMeta1)); },
         "Meta-0 0x0 scale 1 transform 0\nMeta-1 1920x0 scale 1 transform 0 primary\n"},
    };
    // Each case is reverted first and kept second; only the kept run changes the compositor's
    // state, and it restores kStart before the next case.
    for (const Case& c : cases)
        for (bool keep : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (keep ? ", kept" : ", reverted"));
            DisplayPreview preview;
            // A preview applies its change at once, so the compositor already shows it before keep
            // or revert is called.
            preview.start(c.edit());
            ASSERT_TRUE(preview.active());
            EXPECT_TRUE(preview.active()->after()) << "confirmed at once";
            EXPECT_EQ(layout(), c.shown);
            if (keep)
                preview.keep();
            else
                preview.revert();
            // Either ending clears the active preview.
            EXPECT_FALSE(preview.active());
            EXPECT_EQ(layout(), keep ? c.shown : kStart);
            if (keep) {
                // Back for the next case, as another client would.
                otherApplies({{0, 0, 1, 0, true, {{"Meta-0", "1920x1080@60.000"}}},
                              {1920, 0, 1, 0, false, {{"Meta-1", "1280x1024@60.000"}}}});
                ASSERT_EQ(layout(), kStart);
            }
        }
}

// Mirroring needs two monitors of one size: a third, like the second.
class GnomeMirrorTest : public GnomePlatformTest {
protected:
    // A third monitor with Meta-1's size is added so that a mirror between the two is possible.
    void SetUp() override { start({"1920x1080", "1280x1024", "1280x1024"}); }
};

TEST_F(GnomeMirrorTest, AMirrorIsKeptOrReverted)
{
    const DisplayID third = connectorIdentifier("Meta-2");
    const std::string before = layout();
    // Meta-2 starts to the right of the others, at x 1920 + 1280 = 3200.
    ASSERT_EQ(before, "Meta-0 0x0 scale 1 transform 0 primary\nMeta-1 1920x0 scale 1 transform 0\n"
                      "Meta-2 3200x0 scale 1 transform 0\n");
    // Mirrored, the two connectors share one logical monitor at Meta-1's place.
    const std::string mirrored = "Meta-0 0x0 scale 1 transform 0 primary\nMeta-1+Meta-2 1920x0 scale 1 transform 0\n";
    for (bool keep : {false, true}) {
        SCOPED_TRACE(keep ? "kept" : "reverted");
        DisplayPreview preview;
        // The third monitor mirrors Meta-1. Because the loop reverts first, the mirror is still in
        // place after the kept run.
        preview.start(DisplayEdit::mirror(listed(third), listed(kMeta1)));
        ASSERT_TRUE(preview.active());
        EXPECT_EQ(layout(), mirrored);
        // The platform reports the mirror source as the monitor that is being mirrored.
        EXPECT_EQ(platform_->displays().mirrorSource(third), kMeta1);
        if (keep)
            preview.keep();
        else
            preview.revert();
        EXPECT_EQ(layout(), keep ? mirrored : before);
    }
    // Ending the mirror puts it beside the others again.
    DisplayPreview preview;
    // A mirror without a source ends the mirror that the kept run left in place.
    preview.start(DisplayEdit::mirror(listed(third), std::nullopt));
    preview.keep();
    EXPECT_EQ(layout(), before);
}

TEST_F(GnomePlatformTest, AMonitorSwitchedOffLeavesNoGapAndComesBackBesideTheOthers)
{
    // A configuration is begun, changed and completed for the application only. A failed ASSERT
    // returns only from this lambda.
    auto enabled = [&](bool on) {
        ConfigRef config;
        ASSERT_EQ(platform_->configurator().begin(&config), kSuccess);
        ASSERT_EQ(platform_->displayEnabling().configureEnabled(config, kMeta0, on), kSuccess);
        ASSERT_EQ(platform_->configurator().complete(config, configscope::kApplicationOnly), kSuccess);
    };
    enabled(false);
    // The other monitor closes the gap and becomes the primary one.
    EXPECT_EQ(layout(), "Meta-1 0x0 scale 1 transform 0 primary\n");
    EXPECT_FALSE(platform_->displays().isOnline(kMeta0));
    enabled(true);
    // When it comes back, Meta-0 is placed to the right of Meta-1's width of 1280, and Meta-1
    // stays primary.
    EXPECT_EQ(layout(), "Meta-1 0x0 scale 1 transform 0 primary\nMeta-0 1280x0 scale 1 transform 0\n");
    EXPECT_TRUE(platform_->displays().isOnline(kMeta0));
    // The width still comes from Meta-0's mode after the round trip.
    EXPECT_EQ(platform_->displays().bounds(kMeta0).width, 1920);
}

TEST_F(GnomePlatformTest, RotationTurnsTheLogicalMonitorAndMovesTheOnesBeyondIt)
{
    auto panel = platform_->panelRotation().makePanel(kMeta0);
    ASSERT_TRUE(panel);
    EXPECT_TRUE(panel->canChangeOrientation());
    // A 90° turn becomes transform 1, and Meta-1 shifts from x 1920 to x 1080, the rotated width
    // of Meta-0.
    panel->setOrientation(90);
    EXPECT_EQ(layout(), "Meta-0 0x0 scale 1 transform 1 primary\nMeta-1 1080x0 scale 1 transform 0\n");
    EXPECT_EQ(platform_->displays().rotation(kMeta0), 90);
    // Bounds are given in rotated terms: 1920 by 1080 becomes 1080 by 1920.
    EXPECT_EQ(platform_->displays().bounds(kMeta0), (Rect{0, 0, 1080, 1920}));
    panel->setOrientation(0);
    EXPECT_EQ(layout(), kStart);
    // Only the orientations the panel supports are accepted; 45 is not one of them and throws.
    EXPECT_THROW(panel->setOrientation(45), PanelRaised);
}

TEST_F(GnomePlatformTest, MirrorsWithoutACommonSizeAreRefusedWithASentence)
{
    // Meta-1 (1280x1024) and Meta-0 (1920x1080) share no mode size, so the mirror is refused.
    const DisplayEdit edit = DisplayEdit::mirror(listed(kMeta1), listed(kMeta0));
    try {
        edit.apply(DisplayState::capture(), ConfigScope::applicationOnly);
        ADD_FAILURE() << "applied";
    } catch (const std::exception& e) {
        // If an exception other than the expected sentence is thrown, this comparison fails.
        EXPECT_STREQ(e.what(), kNoCommonSize);
    }
    // The refusal leaves the compositor unchanged.
    EXPECT_EQ(layout(), kStart);
}

TEST_F(GnomePlatformTest, TheCompositorsRefusalComesWithItsOwnWords)
{
    // Two logical monitors on one spot: mutter refuses, and says why in its own words.
    const std::optional<MutterState> state = other_->state();
    ASSERT_TRUE(state);
    std::string why;
    // Both logical monitors are placed at 0,0, so they overlap.
    EXPECT_EQ(other_->apply(state->serial, ApplyMethod::temporary,
                            {{0, 0, 1, 0, true, {{"Meta-0", "1920x1080@60.000"}}},
                             {0, 0, 1, 0, false, {{"Meta-1", "1280x1024@60.000"}}}},
                            &why),
              DisplayConfigBus::Outcome::refused);
    // Only the start of mutter's message is checked, not the whole sentence.
    EXPECT_TRUE(why.starts_with("Logical monitors ")) << why;
    EXPECT_EQ(layout(), kStart);
}

TEST_F(GnomePlatformTest, AStaleSerialIsReadAgainOnceThenReported)
{
    GnomeConfigurator& configurator = platform_->gnomeConfigurator();
    auto move = [&] {
        ConfigRef config;
        // A failed EXPECT does not stop the lambda, so complete still runs and its result is
        // returned.
        EXPECT_EQ(configurator.begin(&config), kSuccess);
        EXPECT_EQ(configurator.configureOrigin(config, kMeta1, 0, 1080), kSuccess);
        return configurator.complete(config, configscope::kLoginSession);
    };
    // The state moves on between the read and the apply: once, then every time.
    int changes = 0;
    int limit = 1;
    // The hook runs before every apply attempt and receives the serial by reference; lowering it
    // makes that attempt stale. Each call increments changes, whether or not it lowers the serial.
    configurator.setBeforeApply([&](std::uint32_t& serial) {
        if (changes++ < limit)
            serial -= 1;
    });
    // With a limit of 1, the first attempt is stale, the state is read again, and the second
    // attempt succeeds, which gives two calls.
    EXPECT_EQ(move(), kSuccess);
    EXPECT_EQ(changes, 2);
    // The configured origin 0,1080 places Meta-1 directly below Meta-0.
    EXPECT_EQ(layout(), "Meta-0 0x0 scale 1 transform 0 primary\nMeta-1 0x1080 scale 1 transform 0\n");

    changes = 0;
    // With a limit of 100, every attempt is stale.
    limit = 100;
    try {
        move();
        ADD_FAILURE() << "applied on a state that kept changing";
    } catch (const ConfigurationRefused& e) {
        EXPECT_STREQ(e.what(), kKeptChanging);
    }
    // There are still exactly two calls, which shows the configurator re-reads only once before
    // refusing.
    EXPECT_EQ(changes, 2);
}

TEST_F(GnomePlatformTest, ChangesOfAnotherClientReachTheCallbacksOnTheMainThread)
{
    // QCoreApplication keeps a reference to argc, so argc is declared first and outlives the
    // application.
    int argc = 1;
    char name[] = "tests";
    char* argv[] = {name, nullptr};
    // Callbacks are delivered through this application's event loop on the thread that created it.
    QCoreApplication app(argc, argv);
    std::map<DisplayID, std::uint32_t> seen;
    std::uint64_t token = 0;
    const std::thread::id main = std::this_thread::get_id();
    ASSERT_EQ(platform_->configurator().addReconfigurationCallback(
                  [&](DisplayID display, std::uint32_t flags) {
                      EXPECT_EQ(std::this_thread::get_id(), main);
                      // Flags are ORed per display, because one change may arrive as several
                      // callbacks.
                      seen[display] |= flags;
                  },
                  &token),
              kSuccess);
    // The other client changes Meta-0's scale to 2 and moves Meta-1 below it.
    otherApplies({{0, 0, 2, 0, true, {{"Meta-0", "1920x1080@60.000"}}},
                  {0, 1080, 1, 0, false, {{"Meta-1", "1280x1024@60.000"}}}});
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    // Waiting ends once both displays have reported or after ten seconds. Each round blocks for at
    // most 50 ms waiting for events.
    while (seen.size() < 2 && Clock::now() < deadline)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    // Exact equality means no flag other than the expected one may appear: a scale change reports
    // kSetMode, and a move reports kMoved.
    EXPECT_EQ(seen[kMeta0], reconfigflags::kSetMode);
    EXPECT_EQ(seen[kMeta1], reconfigflags::kMoved);
    EXPECT_EQ(platform_->configurator().removeReconfigurationCallback(token), kSuccess);
}

// ---- the guardian ----

// The probe: a process that changes monitors for the application only and is then ended.
class Probe {
public:
    // Both pipes are close-on-exec; dup2 makes stdin and stdout copies that stay open across
    // execv.
    Probe(const std::string& address, const std::vector<std::string>& edits)
    {
        int in[2], out[2];
        EXPECT_EQ(::pipe2(in, O_CLOEXEC), 0);
        EXPECT_EQ(::pipe2(out, O_CLOEXEC), 0);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(in[0], STDIN_FILENO);
            ::dup2(out[1], STDOUT_FILENO);
            // The probe's arguments are the bus address, this test executable, and then each edit.
            std::vector<std::string> args{VANTILE_GNOME_GUARDIAN_PROBE, address, VANTILE_EXE};
            args.insert(args.end(), edits.begin(), edits.end());
            // The argv pointers point into args, which lives until execv, so they stay valid.
            std::vector<char*> argv;
            for (std::string& a : args)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        // The parent has already closed the child's pipe ends, so a read on output_ reaches end of
        // file once the child exits. The probe's stdin stays open until the destructor closes it.
        input_ = in[1];
        output_ = out[0];
    }
    // waitpid reaps the child and blocks until it has ended, so a probe that was never killed must
    // end by itself.
    ~Probe()
    {
        if (input_ >= 0)
            ::close(input_);
        ::close(output_);
        if (pid_ > 0)
            ::waitpid(pid_, nullptr, 0);
    }
    // Its one line of report.
    std::string report()
    {
        std::string line;
        char c = 0;
        pollfd fd{output_, POLLIN, 0};
        while (::poll(&fd, 1, 20000) > 0 && ::read(output_, &c, 1) == 1 && c != '\n')
            line.push_back(c);
        return line;
    }
    // SIGKILL cannot be caught, so the probe gets no chance to undo its own changes.
    void kill() { ::kill(pid_, SIGKILL); }

private:
    // This stays -1 if fork fails; the destructor then does not wait.
    pid_t pid_ = -1;
    int input_ = -1;
    int output_ = -1;
};

TEST_F(GnomePlatformTest, AfterSigkillTheGuardianRestoresWhatTheApplicationChangedAndNothingElse)
{
    struct Case {
        std::vector<std::string> edits;
        const char* shown;
    };
    // Edits use the probe's syntax. Placing Meta-1 at -1280,0 shows up with Meta-1 at 0 and Meta-0
    // shifted to 1280.
    const std::vector<Case> cases = {
        {{"Meta-0:scale=2"}, "Meta-0 0x0 scale 2 transform 0 primary\nMeta-1 1920x0 scale 1 transform 0\n"},
        {{"Meta-1:at=-1280,0"}, "Meta-0 1280x0 scale 1 transform 0 primary\nMeta-1 0x0 scale 1 transform 0\n"},
        {{"Meta-1:off"}, "Meta-0 0x0 scale 1 transform 0 primary\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.edits.front());
        Probe probe(session_->address(), c.edits);
        // The probe prints "applied" once its change has been made.
        ASSERT_EQ(probe.report(), "applied");
        EXPECT_EQ(layout(), c.shown);
        probe.kill();
        // Restoration happens only after the kill, so the layout is polled for up to ten seconds.
        EXPECT_TRUE(becomes(kStart)) << layout();
    }

    // Another program's change after the application's stays.
    Probe probe(session_->address(), {"Meta-0:scale=2"});
    ASSERT_EQ(probe.report(), "applied");
    // The other client keeps the scale of 2 but also moves Meta-1 below Meta-0.
    otherApplies({{0, 0, 2, 0, true, {{"Meta-0", "1920x1080@60.000"}}},
                  {0, 1080, 1, 0, false, {{"Meta-1", "1280x1024@60.000"}}}});
    probe.kill();
    // The scale the application set is undone, while the other program's move of Meta-1 remains.
    EXPECT_TRUE(becomes("Meta-0 0x0 scale 1 transform 0 primary\nMeta-1 0x1080 scale 1 transform 0\n")) << layout();
}

TEST_F(GnomePlatformTest, ARevertedChangeIsReleasedAndAKeptOneStays)
{
    // Reverted, then another client changes the same monitor: that change stays at the end.
    {
        DisplayPreview preview;
        preview.start(DisplayEdit::mode(listed(kMeta0), listed(kMeta0).modes[1]));
        // After a revert, the change that was made for the preview no longer affects the
        // compositor.
        preview.revert();
        ASSERT_EQ(layout(), kStart);
        // The other client sets Meta-0 to scale 2 itself.
        otherApplies({{0, 0, 2, 0, true, {{"Meta-0", "1920x1080@60.000"}}},
                      {1920, 0, 1, 0, false, {{"Meta-1", "1280x1024@60.000"}}}});
        // A kept move stays too.
        preview.start(DisplayEdit::move(listed(kMeta1), listed(kMeta0), OvraEdge::below));
        preview.keep();
    }
    // The scope has ended, so the preview is already destroyed before the platform is.
    const std::string kept = layout();
    EXPECT_EQ(kept, "Meta-0 0x0 scale 2 transform 0 primary\nMeta-1 320x1080 scale 1 transform 0\n");
    // The application ends.
    installed_.reset();
    platform_.reset();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(layout(), kept);
}

// ---- the choice of the platform ----

TEST_F(GnomePlatformTest, ThePlatformIsChosenFromTheEnvironment)
{
    std::string why;
    // This session has no monitors. The rows without mutter use its bus, and they expect GNOME's
    // display configuration service to be reported as not running there.
    auto bare = test::MutterSession::start({}, &why);
    ASSERT_TRUE(bare) << why;
    // Listings are classified as empty, simulated, or read from the compositor.
    enum Listed { none, simulated, compositor };
    const std::string unsupported = "Vantile cannot configure the displays of this Wayland desktop: it works with GNOME "
                                    "and KDE Plasma, or in an X11 session. GNOME's display configuration service "
                                    "(org.gnome.Mutter.DisplayConfig) is not running. The Wayland compositor does not "
                                    "offer KDE's output management.\n";
    struct Row {
        const char* platform;
        const char* session;
        bool world;
        bool mutter;
        int status;
        Listed listed;
        std::string err; // standard error, whole
    };
    // An explicit VANTILE_PLATFORM wins, and an unknown value is rejected. With no platform named,
    // Wayland with mutter uses the compositor unless a world file is given, and without mutter it
    // fails. An empty or tty session lists simulated displays, even without mutter.
    const std::vector<Row> rows = {
        {"gnome", "", false, true, 0, compositor, ""},
        {"gnome", "x11", false, false, 1, none,
         "vantile: GNOME's display configuration service (org.gnome.Mutter.DisplayConfig) is not running.\n"},
        {"sim", "wayland", false, true, 0, simulated, ""},
        {"bogus", "", false, true, 1, none,
         "vantile: VANTILE_PLATFORM must be \"x11\", \"gnome\", \"kde\" or \"sim\", not \"bogus\".\n"},
        {"", "wayland", false, true, 0, compositor, ""},
        {"", "wayland", true, true, 0, simulated, ""},
        {"", "wayland", false, false, 1, none, unsupported},
        {"", "", false, true, 0, simulated, ""},
        {"", "tty", false, false, 0, simulated, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.platform) + "/" + row.session + (row.world ? "/world" : "")
                     + (row.mutter ? "/mutter" : "/no mutter"));
        // DISPLAY is emptied so that no row can reach an X server. The runtime directory is always
        // the main session's.
        const test::RunResult run = test::runVantile(
            {"--list-displays"}, {{"VANTILE_PLATFORM", row.platform},
                                  {"VANTILE_WORLD", row.world ? VANTILE_SOURCE_DIR "/docs/example-world.json" : ""},
                                  {"XDG_SESSION_TYPE", row.session},
                                  {"DISPLAY", ""},
                                  {"DBUS_SESSION_BUS_ADDRESS", row.mutter ? session_->address() : bare->address()},
                                  {"XDG_RUNTIME_DIR", session_->runtimeDirectory()}});
        EXPECT_EQ(run.status, row.status) << run.err;
        // A listing contains availableModes, and only the compositor's displays carry MetaVendor
        // in their names.
        const bool listed = run.out.find("availableModes") != std::string::npos;
        const bool real = run.out.find("MetaVendor") != std::string::npos;
        // This parses as listed ? (real ? compositor : simulated) : none.
        EXPECT_EQ(listed ? real ? compositor : simulated : none, row.listed) << run.out;
        // The whole standard error must match, including its trailing newline.
        EXPECT_EQ(run.err, row.err);
    }
}

} // namespace
} // namespace vantile::platform::gnome

#endif

// One behaviour on every desktop: the same cases run on Xorg (dummy driver), headless mutter and
// kwin_wayland --virtual, each started once for its suite, and what they check is what the
// desktop shows as its own tool or another client of its protocol reads it.

#include "hosts.h"

#include "async/virtual_scheduler.h"
#include "platform/fake/shell_fakes.h"
#include "platform/local_process.h"
#include "state/ovra_state.h"
#include "state/user_defaults.h"

#include "support/probe_process.h"
#include "support/state_probe.h"
#include "support/temp_dir.h"

#include <QCoreApplication>
#include <QSettings>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <thread>


namespace vantile::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Each kind gives Contract a static start that returns a Host, or null with the reason written to
// `why`.
struct XorgKind {
    static std::unique_ptr<Host> start(std::string* why) { return startXorg(why); }
};
struct MutterKind {
    static std::unique_ptr<Host> start(std::string* why) { return startMutter(why); }
};
struct KwinKind {
    static std::unique_ptr<Host> start(std::string* why) { return startKwin(why); }
};

// Waits up to ten seconds of real time, letting the event loop run, for `done`.
template <typename Done>
bool eventually(Done&& done)
{
    // Uses real time, because the condition depends on other processes. processEvents delivers
    // queued Qt events between checks 20ms apart, so there are about 500 checks before the result
    // is false.
    const auto deadline = Clock::now() + 10s;
    while (!done()) {
        if (Clock::now() >= deadline)
            return false;
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

// The application in a process of its own: the contract probe, on the desktop the environment
// names.
ProbeProcess startApplication(const std::map<std::string, std::string>& environment, const std::vector<std::string>& edits)
{
    // The probe receives the application's executable and then each edit as an argument of its
    // own.
    std::vector<std::string> args = {VANTILE_CONTRACT_PROBE, VANTILE_EXE};
    args.insert(args.end(), edits.begin(), edits.end());
    return ProbeProcess(args, environment);
}

// Edits as one line of the probe's input.
std::string joined(const std::vector<std::string>& edits)
{
    // {"a", "b"} gives "a b", and an empty list gives "".
    std::string text;
    for (const std::string& e : edits)
        text += (text.empty() ? "" : " ") + e;
    return text;
}

// One host per desktop kind is shared by the whole suite, while each test builds its own platform,
// settings and application state on top of it.
template <typename Kind>
class Contract : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The raw static pointer owns the host until TearDownTestSuite deletes it. When start
        // fails it stays null and why_ holds the reason.
        host_ = Kind::start(&why_).release();
    }
    static void TearDownTestSuite()
    {
        delete host_;
        host_ = nullptr;
    }

    void SetUp() override
    {
        // If the host could not start, every test of this kind is skipped with the reason.
        if (!host_)
            GTEST_SKIP() << "This desktop cannot start here: " << why_;
        ASSERT_TRUE(host_->reset());
        // The host's environment is exported into this process. Earlier values are saved, with
        // nullopt meaning unset, so TearDown can restore them.
        for (const auto& [name, value] : host_->environment()) {
            const char* was = std::getenv(name.c_str());
            saved_[name] = was ? std::optional<std::string>(was) : std::nullopt;
            ::setenv(name.c_str(), value.c_str(), 1);
        }
        // VANTILE_WORLD is saved the same way and then unset for the test. TearDown's loop puts it
        // back.
        saved_["VANTILE_WORLD"] = std::getenv("VANTILE_WORLD") ? std::optional<std::string>(std::getenv("VANTILE_WORLD")) : std::nullopt;
        ::unsetenv("VANTILE_WORLD");
        std::string why;
        // open returns the platform, or null with a reason.
        platform_ = host_->open(&why);
        ASSERT_TRUE(platform_) << why;
        // The ScopedPlatform refers to *platform_, so TearDown resets it before the platform
        // itself.
        installed_.emplace(*platform_);
        // The defaults file sits in this test's own temporary directory, so no settings carry over
        // between tests.
        defaults_ = std::make_unique<UserDefaults>(std::make_unique<QSettings>(
            QString::fromStdString((dir_ / "defaults.ini").string()), QSettings::IniFormat));
        state_ = std::make_unique<OvraState>(*defaults_, &shell_);
        // Messages are collected rather than shown. Several tests expect none, or print the last
        // one on failure. The preview callbacks do nothing because nothing is displayed.
        state_->showMessage = [this](const QString& text) { messages_.push_back(text.toStdString()); };
        state_->presentPreview = [] {};
        state_->closePreview = [] {};
        state_->start();
        start_ = host_->desktop();
        // The tests treat an empty result from gaps as a sound layout and use describe as its
        // readable form. The starting desktop must pass.
        ASSERT_EQ(gaps(start_), "") << describe(start_);
    }

    void TearDown() override
    {
        // The state goes first because it uses the platform. The environment is restored last.
        state_.reset();
        installed_.reset();
        platform_.reset();
        for (const auto& [name, value] : saved_) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
    }

    Host& host() { return *host_; }
    Desktop desktop() { return host_->desktop(); }
    // at throws when the host has fewer outputs than `i`.
    std::string output(std::size_t i) { return host_->outputs().at(i); }
    platform::DisplayID id(std::size_t i) { return host_->id(output(i)); }

    // Reads the displays again after a change the application did not make.
    void refresh()
    {
        // The desktop's report of the change comes on its own time.
        const auto until = Clock::now() + 300ms;
        // Processes events for 300ms of real time, with 10ms sleeps, before asking for a refresh.
        while (Clock::now() < until) {
            QCoreApplication::processEvents();
            std::this_thread::sleep_for(10ms);
        }
        state_->queueRefresh();
        // The refresh is scheduled work, so virtual time is advanced to run it.
        scheduler_.advance(1s);
    }

    OvraDisplay listed(std::size_t i)
    {
        const platform::DisplayID wanted = id(i);
        // Matches by id, because the listing can be in a different order from the host's outputs.
        for (const OvraDisplay& d : state_->displays())
            if (d.id == wanted)
                return d;
        // An empty display is returned so the test goes on with a recorded failure.
        ADD_FAILURE() << output(i) << " is not listed";
        return {};
    }

    // A mode of the display other than the one it shows: one at another scale (HiDPI) where it
    // has one, else one of another size.
    std::optional<OvraMode> otherMode(const OvraDisplay& display)
    {
        const std::optional<OvraMode>& current = display.current;
        std::optional<OvraMode> other;
        for (const OvraMode& m : display.modes) {
            // Skips every mode with the current logical size, even one at another pixel size.
            if (current && m.width == current->width && m.height == current->height)
                continue;
            const bool hidpi = m.pixelWidth != m.width;
            // The first candidate is kept, unless a later one is HiDPI and the kept one is not.
            // For example, with 1280x720 at 1280 pixels listed before 1280x720 at 2560 pixels, the
            // second is chosen. It is nullopt when every mode has the current size.
            if (!other || (hidpi && other->pixelWidth == other->width))
                other = m;
        }
        return other;
    }

    bool previewing() { return OvraStateProbe::preview(*state_).active() != nullptr; }

    // Ends the preview as named: "revert", "expire" (the countdown runs out) or "keep".
    void end(const std::string& how)
    {
        // "expire" calls neither finish, so only the advance ends it.
        if (how == "keep")
            state_->finishPreview(true);
        else if (how == "revert")
            state_->finishPreview(false);
        // For "expire", 16s of virtual time must outlast the countdown. The check below fails if
        // it does not.
        scheduler_.advance(16s);
        EXPECT_FALSE(previewing());
    }

    std::vector<std::string> edit(std::size_t i, const OvraMode& m)
    {
        // Integer division, guarded against a width of 0. For example, a pixel width of 2560 over
        // a width of 1280 gives scale 2 and "id:mode=2560x1440*2".
        const int scale = m.width ? m.pixelWidth / m.width : 1;
        return {std::to_string(id(i)) + ":mode=" + std::to_string(m.pixelWidth) + "x" + std::to_string(m.pixelHeight)
                + "*" + std::to_string(scale)};
    }

    // Each kind's instantiation of the template has its own host and reason.
    static inline Host* host_ = nullptr;
    static inline std::string why_;

    std::map<std::string, std::optional<std::string>> saved_;
    TempDir dir_;
    async::VirtualScheduler scheduler_;
    // Declared after scheduler_, so the virtual scheduler is installed before anything in SetUp
    // uses it and is uninstalled before it is destroyed.
    async::ScopedScheduler scope_{scheduler_};
    std::unique_ptr<platform::Platform> platform_;
    std::optional<platform::ScopedPlatform> installed_;
    // A guardian or rotation worker is this program's own executable.
    platform::ScopedExecutable helper_{std::string(VANTILE_EXE)};
    std::unique_ptr<UserDefaults> defaults_;
    platform::fake::FakeShellServices shell_;
    std::unique_ptr<OvraState> state_;
    std::vector<std::string> messages_;
    // The desktop as SetUp found it. It is used to check that a revert returns to the start.
    Desktop start_;
};

// Google Test calls this to name each kind's tests.
struct Names {
    template <typename T>
    static std::string GetName(int)
    {
        if constexpr (std::is_same_v<T, XorgKind>)
            return "Xorg";
        else if constexpr (std::is_same_v<T, MutterKind>)
            return "Mutter";
        else
            return "Kwin";
    }
};

using Kinds = ::testing::Types<XorgKind, MutterKind, KwinKind>;
TYPED_TEST_SUITE(Contract, Kinds, Names);

TYPED_TEST(Contract, TheListingIsWhatTheDesktopShows)
{
    const Desktop shown = this->desktop();
    std::size_t on = 0;
    std::string main;
    for (const auto& [name, look] : shown) {
        // Counts the outputs that are switched on. Only those appear in the listing.
        on += look.on;
        if (look.main)
            main = name;
    }
    EXPECT_EQ(this->state_->displays().size(), on);
    platform::DisplayServices& services = this->platform_->displays();
    EXPECT_EQ(services.mainDisplay(), this->host().id(main));
    // Bounds are relative to the main display's corner. For example, with the main display at x
    // 1920 and another at x 0, the other's bounds start at -1920.
    const Look origin = shown.at(main);
    for (const auto& [name, look] : shown) {
        if (!look.on)
            continue;
        SCOPED_TRACE(name);
        const Rect r = services.bounds(this->host().id(name));
        EXPECT_EQ(r, (Rect{double(look.x - origin.x), double(look.y - origin.y), double(look.width), double(look.height)}));
    }
}

TYPED_TEST(Contract, AModeIsShownThenRevertedExpiredOrKeptExactly)
{
    // The revert and expire rounds end at the starting desktop, so each round begins from the
    // layout it checks against.
    for (const char* how : {"revert", "expire", "keep"}) {
        SCOPED_TRACE(how);
        // The display is read again each round, because a kept mode changes its current mode.
        const OvraDisplay display = this->listed(0);
        const std::optional<OvraMode> mode = this->otherMode(display);
        ASSERT_TRUE(mode);
        const Desktop before = this->desktop();
        this->state_->changeMode(display, *mode);
        // Three seconds of virtual time let the change apply and the preview begin.
        this->scheduler_.advance(3s);
        ASSERT_TRUE(this->previewing());
        const Desktop during = this->desktop();
        EXPECT_NE(during.at(this->output(0)), before.at(this->output(0))) << describe(during);
        EXPECT_EQ(gaps(during), "") << describe(during);
        this->end(how);
        // After "keep" the desktop must stay as it was during the preview. Otherwise it must
        // return to how it was before.
        EXPECT_EQ(describe(this->desktop()), describe(std::string(how) == "keep" ? during : before));
    }
    // The streamed message is only evaluated when the expectation fails, so front() is only read
    // on a non-empty list.
    EXPECT_TRUE(this->messages_.empty()) << this->messages_.front();
}

TYPED_TEST(Contract, AMoveIsShownThenRevertedOrKept)
{
    for (const char* how : {"revert", "keep"}) {
        SCOPED_TRACE(how);
        const Desktop before = this->desktop();
        const std::size_t last = this->host().outputs().size() - 1;
        // Places the last output under the first one.
        this->state_->moveDisplay(this->listed(last), this->listed(0), OvraEdge::below);
        this->scheduler_.advance(3s);
        ASSERT_TRUE(this->previewing()) << (this->messages_.empty() ? "" : this->messages_.back());
        const Desktop during = this->desktop();
        const Look moved = during.at(this->output(last)), next = during.at(this->output(0));
        // The moved output's top edge meets the bottom of output 0. For example, with output 0 at
        // y 0 and height 1080, the moved output is at y 1080.
        EXPECT_EQ(moved.y, next.y + next.height) << describe(during);
        EXPECT_EQ(gaps(during), "") << describe(during);
        this->end(how);
        EXPECT_EQ(describe(this->desktop()), describe(std::string(how) == "keep" ? during : before));
    }
}

TYPED_TEST(Contract, TheMainDisplayMovesAndComesBackWithOneNotice)
{
    std::map<platform::DisplayID, std::uint32_t> notices;
    std::uint64_t token = 0;
    // The callback ORs every flag it receives into a per-display mask. The token identifies the
    // registration that is removed at the end.
    ASSERT_EQ(this->platform_->configurator().addReconfigurationCallback(
                  [&](platform::DisplayID d, std::uint32_t flags) { notices[d] |= flags; }, &token),
              platform::kSuccess);
    for (const char* how : {"revert", "keep"}) {
        SCOPED_TRACE(how);
        const Desktop before = this->desktop();
        notices.clear();
        this->state_->makeMain(this->listed(1));
        this->scheduler_.advance(3s);
        ASSERT_TRUE(this->previewing());
        const Desktop during = this->desktop();
        EXPECT_TRUE(during.at(this->output(1)).main) << describe(during);
        EXPECT_EQ(gaps(during), "") << describe(during);
        // The lambda after the stream operator is called at once and lists every notice received,
        // for the failure message.
        EXPECT_TRUE(eventually([&] { return notices[this->id(1)] & platform::reconfigflags::kSetMain; }))
            << "the new main display is told it is: " << [&] {
                   std::string text;
                   for (const auto& [d, flags] : notices)
                       text += std::to_string(d) + "=" + std::to_string(flags) + " ";
                   return text + "; wanted " + std::to_string(this->id(1));
               }();
        // Cleared so that the check after a revert sees only the notices caused by ending the
        // preview.
        notices.clear();
        this->end(how);
        EXPECT_EQ(describe(this->desktop()), describe(std::string(how) == "keep" ? during : before));
        if (std::string(how) == "revert") {
            EXPECT_TRUE(eventually([&] { return notices[this->id(0)] & platform::reconfigflags::kSetMain; }))
                << "the main display is told it is again";
        }
    }
    this->platform_->configurator().removeReconfigurationCallback(token);
}

TYPED_TEST(Contract, ADisplayLeavingAMirrorReturnsBesideTheOthers)
{
    if (!this->host().mirrors())
        GTEST_SKIP() << "This desktop has no mirroring.";
    const Desktop before = this->desktop();
    this->state_->mirror(this->listed(1), this->listed(2));
    this->scheduler_.advance(3s);
    ASSERT_TRUE(this->previewing());
    Desktop during = this->desktop();
    // Mirrored outputs share their x position.
    EXPECT_EQ(during.at(this->output(1)).x, during.at(this->output(2)).x) << describe(during);
    EXPECT_EQ(gaps(during), "") << describe(during);
    this->end("revert");
    EXPECT_EQ(describe(this->desktop()), describe(before));

    this->state_->mirror(this->listed(1), this->listed(2));
    this->scheduler_.advance(3s);
    this->end("keep");
    EXPECT_EQ(gaps(this->desktop()), "") << describe(this->desktop());
    // std::nullopt takes output 1 out of the mirror. Once that is kept, it has to stand apart from
    // output 2 again without gaps.
    this->state_->mirror(this->listed(1), std::nullopt);
    this->scheduler_.advance(3s);
    this->end("keep");
    const Desktop after = this->desktop();
    EXPECT_NE(after.at(this->output(1)).x, after.at(this->output(2)).x) << describe(after);
    EXPECT_EQ(gaps(after), "") << describe(after);
}

TYPED_TEST(Contract, ATurnedDisplayStillTouchesTheOthers)
{
    const Desktop before = this->desktop();
    this->state_->rotate(this->listed(0), 90);
    this->scheduler_.advance(2s);
    // A message after two seconds means the desktop refused the turn, so the test is skipped.
    if (!this->messages_.empty())
        GTEST_SKIP() << "This desktop does not turn its displays here: " << this->messages_.back();
    EXPECT_TRUE(eventually([&] {
        // Each check also advances virtual time by a second, so scheduled work in the application
        // keeps running while the turn reaches the desktop.
        this->scheduler_.advance(1s);
        return this->desktop().at(this->output(0)).degrees == 90;
    })) << describe(this->desktop());
    const Desktop turned = this->desktop();
    EXPECT_EQ(gaps(turned), "") << describe(turned);
    // A turn may be applied without a preview. In that case it is turned back with a second rotate
    // instead of a revert.
    if (this->previewing())
        this->end("revert");
    else
        this->state_->rotate(this->listed(0), 0);
    EXPECT_TRUE(eventually([&] {
        this->scheduler_.advance(1s);
        return this->desktop().at(this->output(0)).degrees == 0;
    }));
    EXPECT_EQ(gaps(this->desktop()), "") << describe(this->desktop());
}

TYPED_TEST(Contract, AnotherProgramsChangeDuringAPreviewSurvivesRevertQuitAndKill)
{
    const OvraDisplay display = this->listed(0);
    const std::optional<OvraMode> mode = this->otherMode(display);
    ASSERT_TRUE(mode);
    this->state_->changeMode(display, *mode);
    this->scheduler_.advance(3s);
    ASSERT_TRUE(this->previewing());
    // Another program moves output 1 down by 100 while the preview is showing. The refresh lets
    // the state see that change before the revert.
    ASSERT_TRUE(this->host().otherMovesDown(this->output(1), 100));
    const int y = this->desktop().at(this->output(1)).y;
    this->refresh();
    this->end("revert");
    // The revert restores only output 0 from the start of the test. Output 1 keeps the other
    // program's position.
    EXPECT_EQ(this->desktop().at(this->output(0)), this->start_.at(this->output(0))) << describe(this->desktop());
    EXPECT_EQ(this->desktop().at(this->output(1)).y, y) << describe(this->desktop());

    for (bool kill : {false, true}) {
        SCOPED_TRACE(kill ? "killed" : "quits");
        ASSERT_TRUE(this->host().reset());
        const Desktop before = this->desktop();
        // The mode the display had before this test changed it. The application puts it back
        // before ending.
        const OvraMode was = *display.current;
        ProbeProcess application = startApplication(this->host().environment(), this->edit(0, *mode));
        // The probe prints "applied" once it has applied the edits it was started with.
        ASSERT_EQ(application.line(), "applied");
        ASSERT_TRUE(this->host().otherMovesDown(this->output(1), 100));
        const Look moved = this->desktop().at(this->output(1));
        ASSERT_EQ(application.apply(joined(this->edit(0, was))), "applied") << "the application puts its change back";
        application.end(kill);
        // Gives the ended process's last changes one real second to reach the desktop before it is
        // read.
        std::this_thread::sleep_for(1s);
        const Desktop after = this->desktop();
        // Whether the application quits or is killed, output 0 is back as before and output 1
        // keeps the other program's move.
        EXPECT_EQ(after.at(this->output(0)), before.at(this->output(0))) << describe(after);
        EXPECT_EQ(after.at(this->output(1)).y, moved.y) << describe(after);
    }
}

TYPED_TEST(Contract, AChangeHeldAtAKillComesBackExactly)
{
    std::vector<std::vector<std::string>> changes;
    changes.push_back(this->edit(0, *this->otherMode(this->listed(0))));
    if (this->host().mirrors())
        changes.push_back({std::to_string(this->id(1)) + ":mirror=" + std::to_string(this->id(2))});
    for (const std::vector<std::string>& change : changes) {
        SCOPED_TRACE(change.front());
        ASSERT_TRUE(this->host().reset());
        const Desktop before = this->desktop();
        ProbeProcess application = startApplication(this->host().environment(), change);
        ASSERT_EQ(application.line(), "applied");
        EXPECT_NE(describe(this->desktop()), describe(before));
        // Kills the process while its change is still in place. The desktop must then return to
        // exactly its earlier layout within the wait.
        application.end(true);
        EXPECT_TRUE(eventually([&] { return describe(this->desktop()) == describe(before); }))
            << describe(this->desktop()) << "\nwanted\n"
            << describe(before);
    }
}

TYPED_TEST(Contract, AFractionalScaleComesBackAfterRevertExpiryAndKill)
{
    const std::optional<double> scale = this->host().otherSetsFractionalScale(this->output(0));
    if (!scale)
        GTEST_SKIP() << "This desktop shows no scale that is not whole here.";
    // Lets the state list the fractional scale before the preview starts from it.
    this->refresh();
    const Desktop before = this->desktop();
    for (const char* how : {"revert", "expire"}) {
        SCOPED_TRACE(how);
        const OvraDisplay display = this->listed(0);
        std::optional<OvraMode> whole;
        // Keeps the last mode with a scale of 1.
        for (const OvraMode& m : display.modes)
            if (m.pixelWidth == m.width)
                whole = m;
        ASSERT_TRUE(whole);
        this->state_->changeMode(display, *whole);
        this->scheduler_.advance(3s);
        ASSERT_TRUE(this->previewing());
        EXPECT_NE(describe(this->desktop()), describe(before));
        this->end(how);
        // A revert or an expiry must bring back the fractional scale exactly, not a whole-number
        // scale close to it.
        EXPECT_EQ(describe(this->desktop()), describe(before));
    }
    {
        std::optional<OvraMode> whole;
        for (const OvraMode& m : this->listed(0).modes)
            if (m.pixelWidth == m.width)
                whole = m;
        ProbeProcess application = startApplication(this->host().environment(), this->edit(0, *whole));
        ASSERT_EQ(application.line(), "applied");
        // The same mode held by a separate process that is killed must also let the fractional
        // scale come back.
        application.end(true);
        EXPECT_TRUE(eventually([&] { return describe(this->desktop()) == describe(before); }))
            << describe(this->desktop());
    }
}

TYPED_TEST(Contract, AnotherProgramsChangeReachesTheCallbacks)
{
    std::map<platform::DisplayID, std::uint32_t> notices;
    std::uint64_t token = 0;
    ASSERT_EQ(this->platform_->configurator().addReconfigurationCallback(
                  [&](platform::DisplayID d, std::uint32_t flags) { notices[d] |= flags; }, &token),
              platform::kSuccess);
    ASSERT_TRUE(this->host().otherMovesDown(this->output(1), 100));
    // A move made by another program must reach the callback as a moved flag for that display.
    EXPECT_TRUE(eventually([&] { return notices[this->id(1)] & platform::reconfigflags::kMoved; }));
    this->platform_->configurator().removeReconfigurationCallback(token);
}

TYPED_TEST(Contract, AnOutputAnotherProgramSwitchesOffAndOnReachesTheCallbacksAndTheListing)
{
    std::map<platform::DisplayID, std::uint32_t> notices;
    std::uint64_t token = 0;
    ASSERT_EQ(this->platform_->configurator().addReconfigurationCallback(
                  [&](platform::DisplayID d, std::uint32_t flags) { notices[d] |= flags; }, &token),
              platform::kSuccess);
    // The listing is counted before the last output is switched off, so the counts can be compared
    // in both directions.
    const std::size_t last = this->host().outputs().size() - 1, listed = this->state_->displays().size();
    const platform::DisplayID id = this->id(last);
    ASSERT_TRUE(this->host().otherSwitches(this->output(last), false));
    EXPECT_TRUE(eventually([&] { return notices[id] & platform::reconfigflags::kDisabled; }));
    this->refresh();
    EXPECT_EQ(this->state_->displays().size(), listed - 1);
    notices.clear();
    ASSERT_TRUE(this->host().otherSwitches(this->output(last), true));
    EXPECT_TRUE(eventually([&] { return notices[id] & platform::reconfigflags::kEnabled; }));
    this->refresh();
    EXPECT_EQ(this->state_->displays().size(), listed);
    this->platform_->configurator().removeReconfigurationCallback(token);
}

TYPED_TEST(Contract, TheDesktopRestartedUnderTheApplicationComesBackWithNewRows)
{
    if (!this->host().restarts()) {
        std::string why;
        // Called only to obtain the reason for the skip.
        this->host().restart(&why);
        GTEST_SKIP() << why;
    }
    std::map<platform::DisplayID, std::uint32_t> notices;
    std::uint64_t token = 0;
    ASSERT_EQ(this->platform_->configurator().addReconfigurationCallback(
                  [&](platform::DisplayID d, std::uint32_t flags) { notices[d] |= flags; }, &token),
              platform::kSuccess);
    // The id of output 0 on the old desktop. After the restart the old id is reported as removed
    // and the current id as added, since the ids may differ.
    const platform::DisplayID before = this->id(0);
    std::string why;
    ASSERT_TRUE(this->host().restart(&why)) << why;
    ASSERT_TRUE(this->host().reset());
    EXPECT_TRUE(eventually([&] { return notices[before] & platform::reconfigflags::kRemove; }))
        << "the displays of the desktop that went are gone";
    EXPECT_TRUE(eventually([&] { return notices[this->id(0)] & platform::reconfigflags::kAdd; }))
        << "the new desktop's displays are told";
    this->refresh();
    // After the refresh, the listing holds one entry per output of the new desktop, with the new
    // ids.
    EXPECT_EQ(this->state_->displays().size(), this->host().outputs().size());
    EXPECT_EQ(this->listed(0).id, this->id(0));
    // And a change goes through to the new desktop.
    const Desktop start = this->desktop();
    // Making output 1 the main display shows that changes reach the restarted desktop, and the
    // revert shows they can be undone.
    this->state_->makeMain(this->listed(1));
    this->scheduler_.advance(3s);
    ASSERT_TRUE(this->previewing()) << (this->messages_.empty() ? "" : this->messages_.back());
    EXPECT_TRUE(this->desktop().at(this->output(1)).main) << describe(this->desktop());
    this->end("revert");
    EXPECT_EQ(describe(this->desktop()), describe(start));
    this->platform_->configurator().removeReconfigurationCallback(token);
}

} // namespace
} // namespace vantile::test

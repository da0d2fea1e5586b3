// The rotation worker as a real process: the built program, on a temporary world file.

#include "display/display_details.h"
#include "display/display_preview.h"
#include "display/rotation.h"
#include "platform/sim/sim_platform.h"
#include "platform/sim/world_json.h"

#include "support/failure.h"
#include "support/temp_dir.h"
#include "support/worlds.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace vantile {

// Reaches the worker and the socket of a running preview.
struct RotationPreviewProbe {
    // Exposes the preview's worker process and its socket descriptor, so tests can kill the worker
    // or close its end of the socket.
    static platform::ChildProcess& worker(DisplayRotationPreview& p) { return *p.process_; }
    static int socket(DisplayRotationPreview& p) { return p.socket_.get(); }
};

namespace {

using namespace std::chrono_literals;
namespace sim = platform::sim;
using Clock = std::chrono::steady_clock;

// Key passed for display 1 of the world file; the test that clears the UUID passes a session key
// instead.
constexpr const char* kUuid = "4C1F0B52-6E3A-4D8B-9A41-2F7C9E1D0A01";

constexpr const char* kWorld = test::kTwoDisplayWorldFile;

using test::failureOf;

// A world file shared with the worker, this process's platform on it, and the built program as
// the rotation helper.
class RotationProcess : public ::testing::Test {
protected:
    // VANTILE_WORLD points the worker process at the same world file this process uses.
    RotationProcess()
    {
        test::writeFile(path_, kWorld);
        ::setenv("VANTILE_WORLD", path_.c_str(), 1);
    }
    // Unset so later tests do not hand the file to a worker they start.
    ~RotationProcess() override { ::unsetenv("VANTILE_WORLD"); }

    double rotation() { return platform_.displays().rotation(1); }

    // The rotation as a process that starts after everything here has ended would see it.
    double rotationForAnotherProcess()
    {
        // Copies the model, gives every write an owner and reports every owner dead, so only what
        // outlives its writers remains.
        sim::WorldModel model = world_->model();
        for (sim::Write& w : model.writes)
            w.owner = sim::Owner{-1, 0};
        auto later = sim::World::inMemory(model);
        later->setLiveness([](const sim::Owner&) { return false; });
        return sim::SimPlatform(later).displays().rotation(1);
    }

    // Polls every 10 ms until display 1 shows the angle, or gives up at the deadline.
    bool waitForRotation(double degrees, std::chrono::milliseconds limit)
    {
        const auto deadline = Clock::now() + limit;
        while (rotation() != degrees) {
            if (Clock::now() >= deadline)
                return false;
            std::this_thread::sleep_for(10ms);
        }
        return true;
    }

    test::TempDir dir_;
    std::string path_ = (dir_ / "world.json").string();
    // Members initialize in declaration order, so dir_ and path_ exist before this lambda writes
    // and opens the file.
    std::shared_ptr<sim::World> world_ = [this] {
        test::writeFile(path_, kWorld);
        return sim::World::openFile(path_);
    }();
    sim::SimPlatform platform_{world_};
    platform::ScopedPlatform installed_{platform_};
    // The test binary's built program serves as the rotation helper the preview starts.
    platform::ScopedExecutable helper_{std::string(VANTILE_EXE)};
};

struct WorkerRun {
    // Stays -1 when the worker was ended by a signal rather than exiting.
    int status = -1;
    std::string sent; // every byte the worker wrote on its socket
};

// Starts the worker with the arguments after the flag and reads until it closes the socket.
WorkerRun runWorker(const std::vector<std::string>& args)
{
    int fds[2];
    // Both ends are close-on-exec; the child's dup2 copy on stdin does not carry that flag, so the
    // worker keeps it after exec.
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(fds[1], STDIN_FILENO);
        // The worker flag must come right after the program name; the remaining test arguments
        // follow.
        std::vector<char*> argv{const_cast<char*>(VANTILE_EXE), const_cast<char*>(kRotationWorkerFlag)};
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(VANTILE_EXE, argv.data());
        ::_exit(127);
    }
    ::close(fds[1]);
    WorkerRun run;
    for (;;) {
        // Reads one byte at a time until end of file, an error, or 10 s with nothing to read.
        pollfd p{fds[0], POLLIN, 0};
        if (::poll(&p, 1, 10000) <= 0)
            break;
        char c;
        if (::read(fds[0], &c, 1) != 1)
            break;
        run.sent.push_back(c);
    }
    ::close(fds[0]);
    // Waiting for the child also reaps it, so no zombie is left between cases.
    int status = 0;
    ::waitpid(pid, &status, 0);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// Only a worker flag directly after the program name selects the worker, and it does so even when
// the arguments after it are malformed.
TEST(RotationWorker, OnlyTheFlagFirstMakesTheWorker)
{
    struct Case {
        std::vector<const char*> args;
        bool worker;
    } cases[] = {
        {{"vantile"}, false},
        {{"vantile", "--list-displays", kRotationWorkerFlag}, false},
        {{"vantile", "--ovralis-rotation-preview-x"}, false},
        // The flag alone, or with malformed arguments: the worker, which ends at once.
        {{"vantile", kRotationWorkerFlag}, true},
        {{"vantile", kRotationWorkerFlag, "1", kUuid, "0", "90", "extra"}, true},
    };
    for (Case& c : cases)
        EXPECT_EQ(DisplayDetails::handleRotationWorker(int(c.args.size()), const_cast<char**>(c.args.data())), c.worker)
            << c.args.size();
}

// Each malformed set makes the worker end with status 0 without writing a byte.
TEST(RotationWorker, MalformedArgumentsEndWithStatusZeroAndSendNothing)
{
    const std::vector<std::vector<std::string>> cases = {
        {"1", kUuid, "0"},                // four arguments
        {"1", kUuid, "0", "45"},          // not a right angle
        {"1", kUuid, "90", "90"},         // equal angles
        {"4294967296", kUuid, "0", "90"}, // not a 32-bit identifier
        {"1", kUuid, "zero", "90"},
    };
    for (const auto& args : cases) {
        WorkerRun run = runWorker(args);
        EXPECT_EQ(run.status, 0) << args[args.size() - 1];
        EXPECT_EQ(run.sent, "") << args[args.size() - 1];
    }
}

TEST_F(RotationProcess, TheApplicationReportsAWorkerThatDoesNotStart)
{
    // 0 to 45 and 90 to 90 are both malformed, so the worker ends at once and the preview fails
    // well before its own wait would run out.
    for (const std::pair<int, int>& angles : {std::pair{0, 45}, std::pair{90, 90}}) {
        const auto started = Clock::now();
        EXPECT_EQ(failureOf([&] { DisplayRotationPreview(1, kUuid, angles.first, angles.second); }),
                  "The rotation helper did not start.");
        EXPECT_LT(Clock::now() - started, 2500ms) << "the worker's end of file ends the wait early";
    }
    // With no helper executable, the preview fails before starting anything and the display stays
    // at 0.
    platform::ScopedExecutable unknown{std::nullopt};
    EXPECT_EQ(failureOf([] { DisplayRotationPreview(1, kUuid, 0, 90); }), "Could not find the rotation helper.");
    EXPECT_EQ(rotation(), 0.0);
}

TEST_F(RotationProcess, AnUnrotatableDisplayIsNotConfirmed)
{
    // The panel refuses rotation, so the worker cannot confirm 90 and the preview reports it.
    world_->edit([](sim::WorldModel& m) { m.find(1)->canRotate = false; });
    EXPECT_EQ(failureOf([] { DisplayRotationPreview(1, kUuid, 0, 90); }),
              "The simulated world did not confirm the requested orientation.");
    EXPECT_EQ(rotation(), 0.0);
}

TEST_F(RotationProcess, KeepWithinTheDecisionWindowLeavesTheRotation)
{
    DisplayRotationPreview preview(1, kUuid, 0, 90);
    // The constructor returns only after the rotation shows.
    EXPECT_EQ(rotation(), 90.0) << "the preview starts once the rotation shows";
    preview.finish(true);
    EXPECT_TRUE(RotationPreviewProbe::worker(preview).waitForExit(5000));
    // A kept rotation is still seen once every writer is gone.
    EXPECT_EQ(rotationForAnotherProcess(), 90.0);
}

TEST_F(RotationProcess, ADisplayWithoutAUUIDIsRotatedUnderItsSessionKey)
{
    world_->edit([](sim::WorldModel& m) {
        sim::SimDisplay* d = m.find(1);
        d->uuid.reset();
        d->vendor = 1552;
        d->model = 41200;
        d->serial = 7;
    });
    // The session key matches displayKey's format for id 1, vendor 1552, model 41200 and serial 7.
    DisplayRotationPreview preview(1, "session-1-1552-41200-7", 0, 90);
    EXPECT_EQ(rotation(), 90.0);
    preview.finish(false);
    EXPECT_EQ(rotation(), 0.0);
}

TEST_F(RotationProcess, RevertTurnsTheDisplayBack)
{
    world_->edit([](sim::WorldModel& m) { m.find(1)->rotation = 270; });
    DisplayRotationPreview preview(1, kUuid, 270, 180);
    EXPECT_EQ(rotation(), 180.0);
    preview.finish(false);
    EXPECT_EQ(rotation(), 270.0);
    EXPECT_TRUE(RotationPreviewProbe::worker(preview).waitForExit(5000));
    EXPECT_EQ(rotationForAnotherProcess(), 270.0);
}

TEST_F(RotationProcess, KillingTheApplicationMakesTheWorkerRotateBack)
{
    // The child holds a preview open and reports through this pipe whether it started: '1' on
    // success, '0' on a throw.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    pid_t app = ::fork();
    if (app == 0) {
        ::close(ready[0]);
        char outcome = '0';
        try {
            new DisplayRotationPreview(1, kUuid, 0, 90); // held until the process is killed
            outcome = '1';
        } catch (...) {
        }
        (void)!::write(ready[1], &outcome, 1);
        for (;;)
            ::pause();
    }
    ::close(ready[1]);
    pollfd p{ready[0], POLLIN, 0};
    char outcome = 0;
    ASSERT_EQ(::poll(&p, 1, 10000), 1);
    ASSERT_EQ(::read(ready[0], &outcome, 1), 1);
    ::close(ready[0]);
    EXPECT_EQ(outcome, '1');
    EXPECT_EQ(rotation(), 90.0);

    const auto killed = Clock::now();
    ::kill(app, SIGKILL);
    ::waitpid(app, nullptr, 0);
    // Once the application is killed, the worker sees end of file on its socket, takes it as no
    // decision and rotates back.
    EXPECT_TRUE(waitForRotation(0, 10s));
    EXPECT_LT(Clock::now() - killed, 5s) << "end of file ends the worker's wait for the decision at once";
}

TEST_F(RotationProcess, RevertAfterTheWorkerRevertedByItselfSucceedsQuietly)
{
    DisplayRotationPreview preview(1, kUuid, 0, 90);
    // The application falls silent: the worker takes it as no decision, reverts and ends.
    ::shutdown(RotationPreviewProbe::socket(preview), SHUT_WR);
    ASSERT_TRUE(RotationPreviewProbe::worker(preview).waitForExit(10000));
    EXPECT_EQ(rotation(), 0.0);

    // Keep now fails because the worker has already reverted; revert succeeds with no message and
    // leaves the display at 0.
    EXPECT_EQ(failureOf([&] { preview.finish(true); }),
              "The rotation preview expired or the display changed. Select the angle again.");
    EXPECT_EQ(failureOf([&] { preview.finish(false); }), "");
    EXPECT_EQ(rotation(), 0.0);
}

TEST_F(RotationProcess, RevertWithTheWorkerGoneAndTheAngleStillShownStartsASecondWorker)
{
    DisplayRotationPreview preview(1, kUuid, 0, 90);
    platform::ChildProcess& worker = RotationPreviewProbe::worker(preview);
    ::kill(worker.pid(), SIGKILL);
    ASSERT_TRUE(worker.waitForExit(5000));
    EXPECT_EQ(rotation(), 90.0) << "a rotation persists for the login session";

    // Revert starts a second worker that restores 0, and that angle is what another process sees.
    preview.finish(false);
    EXPECT_EQ(rotation(), 0.0);
    EXPECT_EQ(rotationForAnotherProcess(), 0.0) << "the second worker kept the original angle";
}

TEST_F(RotationProcess, KeepWithTheWorkerAndTheDisplayGoneFails)
{
    DisplayRotationPreview preview(1, kUuid, 0, 90);
    platform::ChildProcess& worker = RotationPreviewProbe::worker(preview);
    ::kill(worker.pid(), SIGKILL);
    ASSERT_TRUE(worker.waitForExit(5000));
    // The worker is gone and the display is offline, so neither a worker nor the display can carry
    // the keep.
    world_->edit([](sim::WorldModel& m) { m.find(1)->online = false; });

    EXPECT_EQ(failureOf([&] { preview.finish(true); }), "The display disconnected before the change was kept.");
    EXPECT_EQ(failureOf([&] { preview.finish(false); }), "");
}

} // namespace
} // namespace vantile

namespace vantile {
namespace {

// Fresh listing by id; a missing display adds a failure and returns an empty display.
OvraDisplay listedDisplay(platform::DisplayID id)
{
    for (const OvraDisplay& d : DisplaySystem::list())
        if (d.id == id)
            return d;
    ADD_FAILURE() << "display " << id << " is not listed";
    return {};
}

// DisplayPreview hands rotations to the worker; while one is open, every other preview is refused.
TEST_F(RotationProcess, ThePreviewRotatesThroughTheWorkerAndKeepsOrReverts)
{
    DisplayPreview preview;
    preview.previewRotation(listedDisplay(1), 90);
    ASSERT_TRUE(preview.rotation());
    EXPECT_EQ(rotation(), 90.0);
    EXPECT_EQ(failureOf([&] { preview.start(DisplayEdit::main(listedDisplay(2))); }),
              "Keep or revert the current preview first.");
    EXPECT_EQ(failureOf([&] { preview.previewRotation(listedDisplay(1), 180); }),
              "Keep or revert the current preview first.");
    preview.keep();
    EXPECT_FALSE(preview.rotation());
    EXPECT_EQ(rotationForAnotherProcess(), 90.0);

    // A second rotation from 90 to 180 is reverted to 90, the angle kept before it.
    preview.previewRotation(listedDisplay(1), 180);
    EXPECT_EQ(rotation(), 180.0);
    preview.revert();
    EXPECT_FALSE(preview.rotation());
    EXPECT_EQ(rotation(), 90.0);
}

// Each case must either do nothing (empty failure) or refuse with a message, and must never open a
// rotation preview.
TEST(PreviewRotation, RefusedOrNothingToDo)
{
    struct Case {
        const char* name;
        std::function<void(sim::WorldModel&)> change;
        int degrees;
        std::string failure;
    } cases[] = {
        {"already at the angle", [](sim::WorldModel& m) { m.find(1)->rotation = 90; }, 90, ""},
        {"not a right angle", [](sim::WorldModel&) {}, 45, "This display does not currently support that rotation."},
        {"reads 45 now", [](sim::WorldModel& m) { m.find(1)->rotation = 45; }, 90,
         "This display does not currently support that rotation."},
        {"mirrored", [](sim::WorldModel& m) { m.find(2)->mirrorSource = 1; }, 90,
         "This display does not currently support that rotation."},
        {"panel cannot rotate it", [](sim::WorldModel& m) { m.find(1)->canRotate = false; }, 90,
         "This display does not currently support that rotation."},
    };
    for (const Case& c : cases) {
        // Each case parses the world text again, so no change carries over to the next case.
        sim::WorldModel m = sim::parseWorld(kWorld);
        c.change(m);
        test::InstalledWorld w(m);
        // Nothing here may start a worker.
        platform::ScopedExecutable noHelper{std::nullopt};
        DisplayPreview preview;
        EXPECT_EQ(failureOf([&] { preview.previewRotation(listedDisplay(1), c.degrees); }), c.failure) << c.name;
        EXPECT_FALSE(preview.rotation()) << c.name;
    }
}

} // namespace
} // namespace vantile

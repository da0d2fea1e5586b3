/*
 * Checks that a virtual screen in a simulated world stored in a JSON file is seen by a separate
 * vantile process and disappears when its owner dies. A forked child makes the screen, reports 'k'
 * or 'f' over a pipe and pauses; the parent lists displays through VANTILE_WORLD, kills the child
 * with SIGKILL and lists again.
 */
#include "virtual/ov_virtual_screen_handle.h"

#include "platform/sim/sim_platform.h"
#include "platform/sim/world_json.h"

#include "support/process.h"
#include "support/temp_dir.h"
#include "support/worlds.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace vantile {
namespace {

namespace sim = platform::sim;

// Makes a virtual screen in a process of its own, which then waits to be killed.
[[noreturn]] void createAndWait(const std::string& path, int report)
{
    sim::SimPlatform platform(sim::World::openFile(path));
    platform::ScopedPlatform scope(platform);
    std::optional<OVError> error;
    const auto handle = OVVirtualScreenHandle::initWithName("Process Screen", 1280, 720, true, 31, &error);
    const char result = handle ? 'k' : 'f';
    // _exit ends the forked child without running the exit handlers and static destructors it
    // inherited from the parent.
    if (::write(report, &result, 1) != 1)
        ::_exit(1);
    for (;;)
        ::pause();
}

std::string listing(const std::string& path)
{
    const test::RunResult run = test::runVantile({"--list-displays"}, {{"VANTILE_WORLD", path}});
    EXPECT_EQ(run.status, 0) << run.err;
    return run.out;
}

TEST(VirtualScreenProcess, AScreenShowsInAnotherProcessUntilItsOwnerIsKilled)
{
    test::TempDir dir;
    const std::string path = (dir / "world.json").string();
    test::writeFile(path, test::kTwoDisplayWorldFile);
    EXPECT_EQ(listing(path).find("Process Screen"), std::string::npos);

    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(fds[0]);
        createAndWait(path, fds[1]);
    }
    ::close(fds[1]);
    char result = 0;
    // The parent closed its write end, so this read blocks until the child reports, or returns 0
    // if the child dies first.
    const ssize_t got = ::read(fds[0], &result, 1);
    ::close(fds[0]);

    const std::string during = listing(path);
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // These checks come only after kill and waitpid, so a failing ASSERT cannot return early and
    // leave the child paused forever.
    ASSERT_EQ(got, 1);
    ASSERT_EQ(result, 'k') << "the child could not make its virtual screen";
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

    EXPECT_NE(during.find("\"name\" : \"Process Screen\""), std::string::npos) << during;
    EXPECT_NE(during.find("\"activeMode\" : \"1280 \u00D7 720"), std::string::npos) << during;
    // The child released nothing before SIGKILL, yet the next listing no longer shows its screen.
    EXPECT_EQ(listing(path).find("Process Screen"), std::string::npos);
}

} // namespace
} // namespace vantile

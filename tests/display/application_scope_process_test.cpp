/*
 * Checks that a display change applied with application-only scope lasts only as long as the
 * process that made it. A forked child opens the same world file, applies a HiDPI 2560-wide mode
 * to display 2 and reports through a pipe. The parent lists the world while the child waits, then
 * kills it and lists again. The listing must differ while the child lives and match the first
 * listing once it is dead.
 */
#include "display/display_edit.h"
#include "platform/sim/sim_platform.h"
#include "platform/sim/world_json.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace vantile {
namespace {

namespace sim = platform::sim;

std::vector<OvraDisplay> listWorld(const std::string& path)
{
    // Each call opens the world file in its own simulated platform, so it sees the file as it is
    // at that moment.
    sim::SimPlatform platform(sim::World::openFile(path));
    platform::ScopedPlatform scope(platform);
    return DisplaySystem::list();
}

std::string summary(const std::vector<OvraDisplay>& displays)
{
    // One line per display with its id, its current mode id (-1 when none), its bounds and its
    // main flag.
    std::ostringstream out;
    for (const OvraDisplay& d : displays)
        out << d.id << " mode " << (d.current ? d.current->id : -1) << " at " << d.bounds.x << "," << d.bounds.y << " "
            << d.bounds.width << "x" << d.bounds.height << " main " << d.isMain << "\n";
    return out.str();
}

// Applied for the application only by a process of its own, which then waits to be killed.
[[noreturn]] void changeAndWait(const std::string& path, int report)
{
    // 'f' remains unless a matching mode is applied; an exception also leaves it, so the parent
    // sees a failure.
    char result = 'f';
    try {
        sim::SimPlatform platform(sim::World::openFile(path));
        platform::ScopedPlatform scope(platform);
        for (const OvraDisplay& d : DisplaySystem::list())
            if (d.id == 2)
                for (const OvraMode& m : d.modes)
                    if (m.width == 2560 && m.isHiDPI()) {
                        DisplayEdit::mode(d, m).apply(DisplayState::capture(), ConfigScope::applicationOnly);
                        result = 'k';
                        break;
                    }
    } catch (...) {
    }
    // If the report cannot be written, the child exits at once with status 1 instead of waiting.
    if (::write(report, &result, 1) != 1)
        ::_exit(1);
    for (;;)
        ::pause();
}

TEST(ApplicationScope, AChangeVanishesWhenItsProcessIsKilled)
{
    test::TempDir dir;
    const std::string path = (dir / "world.json").string();
    test::writeFile(path, sim::serializeWorld(sim::World::defaultModel()));
    const std::string before = summary(listWorld(path));

    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(fds[0]);
        changeAndWait(path, fds[1]);
    }
    ::close(fds[1]);
    char result = 0;
    // Blocks until the child writes its one byte, so the next listing is taken with the change
    // applied or known to have failed.
    ssize_t got = ::read(fds[0], &result, 1);
    ::close(fds[0]);

    std::string during = summary(listWorld(path));
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_EQ(got, 1);
    ASSERT_EQ(result, 'k') << "the child could not apply its change";
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

    EXPECT_NE(during, before) << "the change shows while its process runs";
    EXPECT_EQ(summary(listWorld(path)), before);
}

} // namespace
} // namespace vantile

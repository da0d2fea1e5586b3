// Changes that other processes make to a shared world file reach this process's
// reconfiguration callbacks, through the file watch and without polling.

#include "platform/sim/sim_platform.h"

#include "support/temp_dir.h"
#include "support/worlds.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

namespace vantile {
namespace {

namespace sim = platform::sim;
namespace flags = platform::reconfigflags;
using Notice = std::pair<platform::DisplayID, std::uint32_t>;

// Runs the event loop until `done` holds or the time is up.
bool waitUntil(const std::function<bool()>& done, int ms = 1000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > ms)
            return false;
        QEventLoop loop;
        QTimer::singleShot(10, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

struct SharedWorldFile {
    int argc = 1;
    char name[8] = "tests";
    char* argv[2] = {name, nullptr};
    QCoreApplication app{argc, argv};
    test::TempDir dir;
    std::string path = (dir / "world.json").string();
    std::vector<Notice> seen;
    std::unique_ptr<sim::SimPlatform> mine;

    SharedWorldFile()
    {
        test::writeFile(path, test::kTwoDisplayWorldFile);
        mine = std::make_unique<sim::SimPlatform>(sim::World::openFile(path));
        std::uint64_t token = 0;
        mine->configurator().addReconfigurationCallback([this](platform::DisplayID id, std::uint32_t f) { seen.emplace_back(id, f); },
                                                        &token);
    }
    bool told(Notice notice)
    {
        return waitUntil([&] { return std::find(seen.begin(), seen.end(), notice) != seen.end(); });
    }
};

sim::SimDisplay third()
{
    sim::SimDisplay d = test::display(3);
    d.modes = {test::mode(1, 800, 600, 800, 600, 60)};
    d.currentMode = 1;
    d.origin = {0, 982};
    return d;
}

TEST(OutsideChanges, ADisplayAddedOrRemovedByAnotherWriterIsReported)
{
    SharedWorldFile f;
    std::shared_ptr<sim::World> other = sim::World::openFile(f.path);

    // An editor that writes the file in place, before anything else happened, is seen.
    {
        std::string text = test::readFile(f.path);
        text.replace(text.find("[1512, 0]"), 9, "[1512, 50]");
        const int fd = ::open(f.path.c_str(), O_WRONLY | O_TRUNC);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, text.data(), text.size()), ssize_t(text.size()));
        ::close(fd);
    }
    EXPECT_TRUE(f.told({2, flags::kMoved}));

    // The world writes by replacing the file through a rename: every replacement is seen.
    other->edit([](sim::WorldModel& m) { m.displays.push_back(third()); });
    EXPECT_TRUE(f.told({3, flags::kAdd}));
    other->edit([](sim::WorldModel& m) { std::erase_if(m.displays, [](const sim::SimDisplay& d) { return d.id == 3; }); });
    EXPECT_TRUE(f.told({3, flags::kRemove}));
    other->edit([](sim::WorldModel& m) { m.find(2)->origin = {1512, 100}; });
    EXPECT_TRUE(f.told({2, flags::kMoved}));

    // In-place writes are still seen after the replacements.
    f.seen.clear();
    const int fd = ::open(f.path.c_str(), O_WRONLY | O_TRUNC);
    ASSERT_GE(fd, 0);
    const std::string changed = R"({"displays": [{"id": 2, "uuid": "9E8A7D21-3B4C-4F10-8C6E-5A2B1D3E4F02",
        "modes": [{"id": 7, "width": 1920, "height": 1080, "hz": 60}], "currentMode": 7}]})";
    ASSERT_EQ(::write(fd, changed.data(), changed.size()), ssize_t(changed.size()));
    ::close(fd);
    EXPECT_TRUE(f.told({1, flags::kRemove}));
    EXPECT_TRUE(f.told({2, flags::kMoved | flags::kSetMain}));

    // Nothing is told for a rewrite that changes nothing visible.
    f.seen.clear();
    other->edit([](sim::WorldModel&) { });
    EXPECT_FALSE(waitUntil([&] { return !f.seen.empty(); }, 200));
}

TEST(OutsideChanges, AnotherProcessesApplicationOnlyChangeIsReportedWhenItShowsAndWhenItEnds)
{
    SharedWorldFile f;
    int go[2];
    ASSERT_EQ(::pipe(go), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Another process moves display 2 for itself only, in 150 ms, then waits to be let go.
        ::close(go[1]);
        std::shared_ptr<sim::World> world = sim::World::openFile(f.path);
        world->edit([&world](sim::WorldModel& m) {
            sim::Write w;
            w.seq = m.nextSeq++;
            w.display = 2;
            w.scope = sim::Scope::Application;
            w.owner = sim::World::self();
            w.showsAt = world->now() + 150;
            w.origin = platform::Point{1512, 300};
            m.writes.push_back(w);
        });
        char byte;
        [[maybe_unused]] ssize_t n = ::read(go[0], &byte, 1);
        ::_exit(0);
    }
    ::close(go[0]);
    EXPECT_TRUE(f.told({2, flags::kMoved})) << "when the change shows";
    EXPECT_EQ(f.mine->displays().bounds(2).y, 300);
    f.seen.clear();
    ::close(go[1]);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(f.told({2, flags::kMoved})) << "when its owner ends";
    EXPECT_EQ(f.mine->displays().bounds(2).y, 0);
}

} // namespace
} // namespace vantile

// A display that another process adds to or removes from the shared world file shows in the
// state (and so in the open panel) within a second, on the real event loop.

#include "state/ovra_state.h"

#include "platform/sim/sim_platform.h"

#include "support/temp_dir.h"
#include "support/worlds.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QSettings>
#include <QTimer>

#include <gtest/gtest.h>

namespace vantile {
namespace {

namespace sim = platform::sim;

// Polls done, running a nested event loop between checks that a 10 ms single-shot timer quits, so
// the state's queued events and timers get to run. Returns false once more than ms milliseconds
// have passed.
bool waitUntil(const std::function<bool()>& done, int ms)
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

TEST(OutsideChanges, ADisplayAddedOrRemovedByAnotherProcessShowsWithinASecond)
{
    test::TempDir dir;
    const std::string path = (dir / "world.json").string();
    test::writeFile(path, test::kTwoDisplayWorldFile);
    sim::SimPlatform platform(sim::World::openFile(path));
    platform::ScopedPlatform installed(platform);
    UserDefaults defaults(std::make_unique<QSettings>(QString::fromStdString((dir / "defaults.ini").string()),
                                                      QSettings::IniFormat));
    OvraState ovra(defaults);
    ovra.start();
    ASSERT_EQ(ovra.displays().size(), 2u);

    // A second World on the same file plays the other process; its edits reach ovra only through
    // the shared file.
    std::shared_ptr<sim::World> other = sim::World::openFile(path);
    other->edit([](sim::WorldModel& m) {
        sim::SimDisplay d = test::display(3);
        d.modes = {test::mode(1, 800, 600, 800, 600, 60)};
        d.currentMode = 1;
        d.origin = {0, 982};
        m.displays.push_back(d);
    });
    EXPECT_TRUE(waitUntil([&] { return ovra.displays().size() == 3; }, 1000));
    other->edit([](sim::WorldModel& m) { m.find(2)->online = false; });
    // Taking display 2 offline brings the count back to two.
    EXPECT_TRUE(waitUntil([&] { return ovra.displays().size() == 2; }, 1000));
    ovra.stop();
}

} // namespace
} // namespace vantile

// stop() with a rotation preview open: the rotation worker is a real process on a temporary
// world file shared with this one.

#include "state/ovra_state.h"
#include "support/state_probe.h"

#include "async/virtual_scheduler.h"
#include "platform/local_process.h"
#include "platform/sim/sim_platform.h"

#include "support/temp_dir.h"
#include "support/worlds.h"

#include <gtest/gtest.h>

#include <QSettings>

#include <cstdlib>

namespace vantile {
namespace {

namespace sim = platform::sim;

constexpr const char* kWorld = test::kTwoDisplayWorldFile;

// Owns the temporary world file and points VANTILE_WORLD at it, so the worker process opens the
// same world; the destructor unsets the variable.
struct WorldFile {
    test::TempDir dir;
    std::string path = (dir / "world.json").string();
    WorldFile()
    {
        test::writeFile(path, kWorld);
        ::setenv("VANTILE_WORLD", path.c_str(), 1);
    }
    ~WorldFile() { ::unsetenv("VANTILE_WORLD"); }
};

TEST(StopWithRotation, RevertsTheRotationThroughTheWorkerBeforeReconnecting)
{
    async::VirtualScheduler scheduler;
    async::ScopedScheduler scope(scheduler);
    WorldFile file;
    std::shared_ptr<sim::World> world = sim::World::openFile(file.path);
    sim::SimPlatform platform(world);
    platform::ScopedPlatform installed(platform);
    platform::ScopedExecutable helper(std::string(VANTILE_EXE));
    UserDefaults defaults(std::make_unique<QSettings>(QString::fromStdString((file.dir / "defaults.ini").string()),
                                                      QSettings::IniFormat));
    OvraState ovra(defaults);
    std::vector<QString> messages;
    ovra.showMessage = [&](const QString& text) { messages.push_back(text); };
    ovra.start();
    ASSERT_EQ(ovra.displays().size(), 2u);
    const OvraDisplay builtIn = ovra.displays()[0];
    const OvraDisplay external = ovra.displays()[1];

    // The external display is switched off first, so stop() has both a rotation preview and a
    // disconnected display to undo.
    OvraStateProbe::connections(ovra).disconnect(external, ovra.displays(), {}, {});
    ASSERT_FALSE(platform.displays().isOnline(2));
    ovra.previewChange([&] { OvraStateProbe::preview(ovra).previewRotation(builtIn, 90); });
    ASSERT_TRUE(messages.empty()) << messages.front().toStdString();
    ASSERT_NE(OvraStateProbe::preview(ovra).rotation(), nullptr);
    EXPECT_EQ(ovra.countdown(), 15);
    EXPECT_EQ(platform.displays().rotation(1), 90);

    // When the display is switched back on, the worker has already turned it back.
    std::optional<double> writtenRotation;
    std::optional<sim::Owner> rotatedBy;
    // Before the world runs the configureEnabled call that switches the display back on, the hook
    // scans the recorded writes for the last rotation of display 1 and its owner. This shows the
    // rotation was reverted before reconnecting.
    world->beforeCall("configureEnabled", 1, [&](sim::WorldModel& m) {
        for (const sim::Write& w : m.writes)
            if (w.display == 1 && w.rotation) {
                writtenRotation = w.rotation;
                rotatedBy = w.owner;
            }
    });
    ovra.stop();

    EXPECT_EQ(OvraStateProbe::preview(ovra).rotation(), nullptr);
    EXPECT_EQ(writtenRotation, 0.0);
    ASSERT_TRUE(rotatedBy);
    // An owner pid other than this process shows that the worker process, not the state in this
    // process, wrote the revert.
    EXPECT_NE(rotatedBy->pid, sim::World::self().pid);
    EXPECT_EQ(platform.displays().rotation(1), 0);
    EXPECT_TRUE(platform.displays().isOnline(2));
    // stop() reconnects every display it had disconnected, and reports no message while doing so.
    EXPECT_TRUE(OvraStateProbe::connections(ovra).disconnected().empty());
    EXPECT_TRUE(messages.empty());
}

} // namespace
} // namespace vantile

// The placement, main-display and rotation changes of the menu panel run as previews.

#include "scene.h"

#include "platform/local_process.h"

#include <cstdlib>

namespace vantile {
namespace {

using namespace test;

// Moving display 2 below display 1 changes its origin at once, opens a 15-second countdown and
// presents the preview; finishPreview(false) restores the origin (100, 0) set in threeDisplays.
TEST(PlacementChanges, MovingADisplayOpensAPreviewThatRevertsToTheOldOrigin)
{
    Scene s;
    s.ovra().start();
    // B (2) sits right of A (1); put it below A.
    s.ovra().moveDisplay(s.listed(2), s.listed(1), OvraEdge::below);
    EXPECT_EQ(s.ovra().countdown(), 15);
    EXPECT_EQ(s.presented, 1);
    EXPECT_TRUE(s.messages.empty());
    const Rect moved = s.installed.platform().displays().bounds(2);
    // 60 is the height of A's current mode (100 x 60), so B's top edge meets A's bottom edge.
    EXPECT_EQ(moved.y, 60);
    s.ovra().finishPreview(false);
    EXPECT_EQ(s.installed.platform().displays().bounds(2).x, 100);
    EXPECT_EQ(s.installed.platform().displays().bounds(2).y, 0);
}

TEST(PlacementChanges, MakingADisplayMainOpensAPreviewAndOnTheMainDisplayNothing)
{
    Scene s;
    s.ovra().start();
    // Display 1 is already main, so no countdown starts and nothing is presented.
    s.ovra().makeMain(s.listed(1));
    EXPECT_EQ(s.ovra().countdown(), std::nullopt) << "already the main display";
    EXPECT_EQ(s.presented, 0);

    s.ovra().makeMain(s.listed(2));
    EXPECT_EQ(s.ovra().countdown(), 15);
    // 220 ms lets the debounced reload run, so the listing shows the new main display.
    s.advance(220ms);
    EXPECT_TRUE(s.listed(2).isMain);
    EXPECT_FALSE(s.listed(1).isMain);
}

TEST(PlacementChanges, RotationRunsThroughTheWorkerAndReadsBackRounded)
{
    async::VirtualScheduler scheduler;
    async::ScopedScheduler scope(scheduler);
    TempDir dir;
    const std::string path = (dir / "world.json").string();
    // VANTILE_WORLD points the worker process at the same world file, so both processes see one
    // world.
    writeFile(path, kTwoDisplayWorldFile);
    ::setenv("VANTILE_WORLD", path.c_str(), 1);
    {
        std::shared_ptr<sim::World> world = sim::World::openFile(path);
        sim::SimPlatform platform(world);
        platform::ScopedPlatform installed(platform);
        platform::ScopedExecutable helper(std::string(VANTILE_EXE));
        UserDefaults defaults(std::make_unique<QSettings>(QString::fromStdString((dir / "defaults.ini").string()),
                                                          QSettings::IniFormat));
        OvraState ovra(defaults);
        std::vector<QString> messages;
        ovra.showMessage = [&](const QString& text) { messages.push_back(text); };
        ovra.start();
        const OvraDisplay builtIn = ovra.displays().at(0);
        EXPECT_EQ(ovra.facts().rotation(builtIn.id), 0);
        ovra.rotate(builtIn, 90);
        ASSERT_TRUE(messages.empty()) << messages.front().toStdString();
        ASSERT_NE(OvraStateProbe::preview(ovra).rotation(), nullptr);
        EXPECT_EQ(ovra.countdown(), 15);
        // During the preview the platform reads 90; reverting brings it back to 0.
        EXPECT_EQ(ovra.facts().rotation(builtIn.id), 90);
        ovra.finishPreview(false);
        EXPECT_EQ(ovra.facts().rotation(builtIn.id), 0);
        ovra.stop();
    }
    ::unsetenv("VANTILE_WORLD");
}

} // namespace
} // namespace vantile

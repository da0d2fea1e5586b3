/*
 * Checks how OvraState handles virtual screens through a test Scene and OvraStateProbe. It covers
 * profiles connected from saved defaults at start, removal limited to listed virtual screens, no
 * monitor control reads for virtual screens, and creation that pairs the new screen with a
 * physical display. Saved profiles outlive the screens they describe: stop and removal release the
 * screens but keep the profiles. Timed effects such as relisting and pairing only show after the
 * scheduler is advanced.
 */
#include "scene.h"

#include <gtest/gtest.h>

namespace vantile {
namespace {

using namespace std::chrono_literals;
using test::Scene;

// Turns the raw JSON text into the bytes that UserDefaults::setData stores.
QByteArray profiles(const char* json)
{
    return QByteArray(json);
}

// Linear scan of the listed displays for the ID; false when the list is empty.
bool listedID(OvraState& state, DisplayID id)
{
    for (const OvraDisplay& d : state.displays())
        if (d.id == id)
            return true;
    return false;
}

TEST(StateVirtualScreens, StartConnectsTheMarkedProfilesTellsEachFailureAndStopReleasesThem)
{
    // Of these four profiles, Tiny (100 × 100 hiDPI) breaks the size rule and Idle is not marked
    // to reconnect, so only Left and Right connect.
    Scene s(test::threeDisplays(), [](UserDefaults& d) {
        d.setData(profiles(R"([
            {"id":1,"name":"Left","width":800,"height":600,"hiDPI":false,"reconnectOnLaunch":true},
            {"id":2,"name":"Tiny","width":100,"height":100,"hiDPI":true,"reconnectOnLaunch":true},
            {"id":3,"name":"Idle","width":800,"height":600,"hiDPI":false,"reconnectOnLaunch":false},
            {"id":4,"name":"Right","width":1920,"height":1080,"hiDPI":true,"reconnectOnLaunch":true}])"),
                  "virtualScreens");
    });
    s.ovra().start();
    EXPECT_EQ(s.messages, (std::vector<QString>{
                              "Width must be 320\u20134096 and height must be 200\u20134096 for this density."}));
    const std::set<DisplayID> live = OvraStateProbe::virtualScreens(s.ovra()).displayIDs();
    ASSERT_EQ(live.size(), 2u);
    // The first reload already lists them, after the three physical displays.
    ASSERT_EQ(s.ovra().displays().size(), 5u);
    EXPECT_EQ(s.ovra().displays()[3].name, "Left");
    EXPECT_EQ(s.ovra().displays()[4].name, "Right");
    for (DisplayID id : live)
        EXPECT_TRUE(listedID(s.ovra(), id));

    s.ovra().stop();
    EXPECT_TRUE(OvraStateProbe::virtualScreens(s.ovra()).displayIDs().empty());
    // Stopping removes the screens from the simulated world too, not only from the state's own
    // set.
    EXPECT_TRUE(s.world.model().virtualDisplays.empty());
    EXPECT_EQ(OvraStateProbe::virtualScreens(s.ovra()).profiles().size(), 4u) << "the profiles stay saved";
}

TEST(StateVirtualScreens, RemoveVirtualReleasesOnlyAListedVirtualScreen)
{
    Scene s;
    s.ovra().start();
    // create returns the new screen's ID; the reload lists it so s.listed(id) can find it.
    const DisplayID id = OvraStateProbe::virtualScreens(s.ovra()).create(800, 600, false, QStringLiteral("Side"), true, false);
    s.ovra().reload();
    const OvraDisplay screen = s.listed(id);

    // A physical display is never removed here; nor is a value whose key changed.
    s.ovra().removeVirtual(s.listed(2));
    OvraDisplay stale = screen;
    stale.key = QStringLiteral("elsewhere");
    s.ovra().removeVirtual(stale);
    // The advance gives any queued relisting time to show before the count is checked: 3 physical
    // plus 1 virtual.
    s.advance(220ms);
    EXPECT_EQ(s.ovra().displays().size(), 4u);
    EXPECT_TRUE(OvraStateProbe::virtualScreens(s.ovra()).displayIDs().contains(id));

    // An open preview is reverted first.
    s.ovra().changeMode(s.listed(1), s.modeWithID(1, 2));
    ASSERT_TRUE(OvraStateProbe::preview(s.ovra()).active());
    s.ovra().removeVirtual(screen);
    EXPECT_FALSE(OvraStateProbe::preview(s.ovra()).active());
    // One closePreview call, and display 1 is back on mode 1.
    EXPECT_EQ(s.closed, 1);
    EXPECT_EQ(s.shownMode(1), 1);
    EXPECT_TRUE(OvraStateProbe::virtualScreens(s.ovra()).displayIDs().empty());
    EXPECT_TRUE(s.world.model().virtualDisplays.empty());
    // The relist that drops the removed screen only shows after the advance.
    s.advance(220ms);
    EXPECT_FALSE(listedID(s.ovra(), id));
    EXPECT_EQ(OvraStateProbe::virtualScreens(s.ovra()).profiles().size(), 1u) << "the profile stays saved";
}

TEST(StateVirtualScreens, AVirtualScreenGetsNoMonitorControlReads)
{
    Scene s;
    s.ovra().start();
    const DisplayID id = OvraStateProbe::virtualScreens(s.ovra()).create(800, 600, false, QStringLiteral("Side"), true, false);
    s.ovra().reload();
    // A virtual screen queues no adjustment task, whereas physical display 2 below does.
    s.ovra().readExtras(s.listed(id));
    EXPECT_FALSE(OvraStateProbe::adjustmentTasks(s.ovra()).contains(id));
    // A physical monitor beside it is read.
    s.ovra().readExtras(s.listed(2));
    EXPECT_TRUE(OvraStateProbe::adjustmentTasks(s.ovra()).contains(2));
    // Even after the physical read has had time to finish, no extras are stored under the virtual
    // screen's ID.
    s.advance(2s);
    EXPECT_FALSE(s.ovra().extras().contains(id));
}

} // namespace
} // namespace vantile

namespace vantile {
namespace {

TEST(StateVirtualScreens, CreateShowsTheNewScreenPairsItAndRefusesABadSizeWithItsSentence)
{
    Scene s;
    s.ovra().start();
    // 100 × 100 at high density fails the size rule and throws before anything is created or
    // chosen as the settings target.
    EXPECT_THROW(s.ovra().createVirtualScreen(100, 100, true, QStringLiteral("Tiny"), false, s.listed(2).key),
                 std::exception);
    EXPECT_TRUE(OvraStateProbe::virtualScreens(s.ovra()).displayIDs().empty());
    EXPECT_FALSE(s.ovra().settingsTarget());

    // The last argument is display 2's key, the physical display the new screen is paired with.
    s.ovra().createVirtualScreen(800, 600, false, QStringLiteral("Side"), true, s.listed(2).key);
    const std::set<DisplayID> live = OvraStateProbe::virtualScreens(s.ovra()).displayIDs();
    ASSERT_EQ(live.size(), 1u);
    const DisplayID screen = *live.begin();
    EXPECT_EQ(s.ovra().settingsTarget(), s.listed(screen).key) << "the settings show the new screen";
    EXPECT_TRUE(OvraStateProbe::virtualScreens(s.ovra()).profiles().front().reconnectOnLaunch);
    EXPECT_TRUE(s.ovra().row(screen).isVirtual);
    EXPECT_TRUE(s.ovra().row(screen).disconnectable);

    // After one pairing interval display 2 mirrors the new screen, and a preview countdown starts
    // at its full length.
    s.advance(OvraState::kPairingInterval);
    EXPECT_EQ(s.installed.platform().displays().mirrorSource(2), screen);
    EXPECT_EQ(s.ovra().countdown(), OvraState::kPreviewSeconds);
    EXPECT_TRUE(s.messages.empty());
}

} // namespace
} // namespace vantile

/*
 * Tests the Virtual Screens group on the settings overview using VirtualScene. VirtualScene seeds
 * two stored virtual-screen profiles into user defaults before the state is built and counts
 * displaysChanged signals as reloads. Each profile gets a ProfileBlock with its name, size,
 * reconnect switch, and connect/disconnect and forget buttons. Tests press these controls, then
 * check the profile store, live virtual display IDs, listed displays and user messages. Connect
 * and disconnect must revert an open preview first, and they queue a refresh that the fake
 * scheduler releases after 220 ms. Forgetting goes through an alert, and every way of closing that
 * alert must clear the pending removal.
 */
#include "settings_scene.h"

#include "settings/overview_page.h"
#include "settings/display_options_page.h"
#include "settings/pref_group.h"
#include "ui/alert.h"

#include <QAccessible>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace vantile::settings {
namespace {

using namespace std::chrono_literals;
using test::SettingsScene;
namespace sim = platform::sim;

// "Side" (7) reconnects at launch; "Tiny" (8) is too small to connect.
void seedProfiles(UserDefaults& d)
{
    // A JSON array stored under virtualScreens. Profile 8's 100×100 size is below the limits in
    // the connect-failure message, so connecting it fails.
    d.setData(QByteArray(R"([
        {"id":7,"name":"Side","width":1280,"height":800,"hiDPI":true,"reconnectOnLaunch":true},
        {"id":8,"name":"Tiny","width":100,"height":100,"hiDPI":false,"reconnectOnLaunch":false}])"),
              "virtualScreens");
}

// reloads counts displaysChanged emissions. Tests reset it to 0 just before an action so they can
// tell whether that action republished.
struct VirtualScene : SettingsScene {
    int reloads = 0;
    explicit VirtualScene(sim::WorldModel model = test::threeDisplaysForSettings()) : SettingsScene(std::move(model), seedProfiles)
    {
        QObject::connect(state.get(), &OvraState::displaysChanged, [this] { ++reloads; });
    }
    // Returns null once the overview has no block for the id.
    ProfileBlock* block(std::uint32_t id) { return view->overview()->blockFor(id); }
    // Returns the profile's connected virtual ID. Yields nullopt when no stored profile has the
    // id, and otherwise whatever connectedVirtualID returns.
    std::optional<DisplayID> live(std::uint32_t id)
    {
        for (const VirtualProfile& p : state->virtualProfiles())
            if (p.id == id)
                return state->connectedVirtualID(p);
        return std::nullopt;
    }
    // This can be false for a connected screen while the world's virtualDelayMs delays its
    // listing.
    bool listedID(DisplayID id)
    {
        for (const OvraDisplay& d : state->displays())
            if (d.id == id)
                return true;
        return false;
    }
};

TEST(VirtualScreensGroup, BlocksShowTheSavedProfiles)
{
    VirtualScene s;
    SettingsView& v = s.open();
    OverviewPage* o = v.overview();
    EXPECT_EQ(o->virtualGroup()->title(), "Virtual Screens");
    ASSERT_EQ(o->blockCount(), 2);
    EXPECT_EQ(s.block(7)->nameLabel()->text(), "Side");
    // The size label joins the pixel size with "HiDPI", or with "1×" for a profile without HiDPI.
    EXPECT_EQ(s.block(7)->sizeLabel()->text(), QStringLiteral("1280 × 800 · HiDPI"));
    EXPECT_EQ(s.block(8)->sizeLabel()->text(), QStringLiteral("100 × 100 · 1×"));
    EXPECT_TRUE(s.block(7)->reconnectBox()->isChecked());
    EXPECT_FALSE(s.block(8)->reconnectBox()->isChecked());
    EXPECT_EQ(s.block(7)->forgetButton()->accessibleName(), "Forget Side");
    EXPECT_EQ(s.block(7)->connectButton()->text(), "Connect");
    // The create button adds no profile. It only records "new" in the scene's navigation.
    o->createButton()->click();
    EXPECT_EQ(s.navigation, std::vector<std::string>{"new"});
}

TEST(VirtualScreensGroup, ConnectAndDisconnect)
{
    struct Case {
        const char* name;
        std::uint32_t profile;
        std::int64_t listDelayMs; // how long a new virtual display takes to be listed
        bool liveBefore;
        bool previewOpen;
        bool liveAfter;
        bool reloaded;
        std::optional<QString> message;
    };
    // liveBefore connects profile 7, the front profile, before the view opens. A 60 s listing
    // delay leaves that screen connected but not yet listed, and disconnecting it must still work.
    // Profile 8 fails to connect: nothing goes live, no reload happens and the size message is
    // shown.
    const Case cases[] = {
        {"connect", 7, 0, false, false, true, true, std::nullopt},
        {"connect fails", 8, 0, false, false, false, false,
         QStringLiteral("Width must be 320\u20138192 and height must be 200\u20138192 for this density.")},
        {"disconnect a listed screen", 7, 0, true, false, false, true, std::nullopt},
        {"disconnect a listed screen during a preview", 7, 0, true, true, false, true, std::nullopt},
        {"disconnect a screen not listed yet", 7, 60'000, true, false, false, true, std::nullopt},
        {"disconnect a screen not listed yet during a preview", 7, 60'000, true, true, false, true, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::WorldModel world = test::threeDisplaysForSettings();
        world.virtualDelayMs = c.listDelayMs;
        VirtualScene s(std::move(world));
        if (c.liveBefore) {
            // Connects through the probe without the UI. The reload makes the view open on the
            // live state.
            OvraStateProbe::virtualScreens(s.ovra()).connect(OvraStateProbe::virtualScreens(s.ovra()).profiles().front());
            s.ovra().reload();
        }
        SettingsView& v = s.open();
        ProfileBlock* block = s.block(c.profile);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(block->connectButton()->text(), c.liveBefore ? "Disconnect" : "Connect");
        const std::optional<DisplayID> before = s.live(c.profile);
        // Before the press, the ID is listed only when the screen connected with no listing delay.
        EXPECT_EQ(before && s.listedID(*before), c.liveBefore && c.listDelayMs == 0);
        if (c.previewOpen) {
            // Mirroring display 2 onto display 1 opens a preview, which the button press must
            // revert before the screen goes.
            s.ovra().mirror(s.listed(2), s.listed(1));
            ASSERT_TRUE(OvraStateProbe::preview(s.ovra()).active());
        }
        s.reloads = 0;
        block->connectButton()->click();
        // The live state changes synchronously on the click. The button text changes only after
        // settle().
        EXPECT_EQ(s.live(c.profile).has_value(), c.liveAfter);
        EXPECT_EQ(s.reloads > 0, c.reloaded);
        if (c.previewOpen) {
            EXPECT_FALSE(OvraStateProbe::preview(s.ovra()).active()) << "the preview is reverted before the screen goes";
        }
        if (c.message) {
            EXPECT_EQ(s.messages, std::vector<QString>{*c.message});
        } else {
            EXPECT_TRUE(s.messages.empty());
        }
        s.settle();
        EXPECT_EQ(block->connectButton()->text(), c.liveAfter ? "Disconnect" : "Connect");
        if (c.liveAfter) {
            EXPECT_TRUE(s.listedID(*s.live(c.profile)));
        } else {
            // After a disconnect, or a failed connect, the world holds no virtual displays at all.
            EXPECT_TRUE(s.world.model().virtualDisplays.empty());
        }
        // The refresh queued after the action follows.
        s.reloads = 0;
        // Besides any immediate reload, each successful action queues a refresh for 220 ms later.
        // A failed connect queues none.
        s.scheduler.advance(220ms);
        EXPECT_EQ(s.reloads > 0, c.reloaded);
        (void)v;
    }
}

TEST(VirtualScreensGroup, ReconnectSwitch)
{
    VirtualScene s;
    SettingsView& v = s.open();
    int writes = 0;
    // Only writes to the virtualScreens key are counted.
    QObject::connect(&s.defaults, &UserDefaults::valueChanged, [&](const QString& key) { writes += key == "virtualScreens"; });
    // Block 8 belongs to the second stored profile, hence profiles()[1].
    s.block(8)->reconnectBox()->click();
    EXPECT_TRUE(OvraStateProbe::virtualScreens(s.ovra()).profiles()[1].reconnectOnLaunch);
    EXPECT_EQ(writes, 1);

    // A profile forgotten elsewhere: turning its switch writes nothing, and the redraw removes it.
    ProfileBlock* stale = s.block(7);
    // Forgetting through the store leaves block 7 on screen until the next redraw. Clicking its
    // switch must find no profile and write nothing.
    OvraStateProbe::virtualScreens(s.ovra()).forget(OvraStateProbe::virtualScreens(s.ovra()).profiles().front());
    writes = 0;
    stale->reconnectBox()->click();
    EXPECT_EQ(writes, 0);
    s.settle();
    EXPECT_EQ(v.overview()->blockCount(), 1);
    EXPECT_EQ(v.overview()->blockFor(7), nullptr);
}

TEST(VirtualScreensGroup, ReconnectSwitchFromAssistiveTechnology)
{
    VirtualScene s;
    s.open();
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(s.block(8)->reconnectBox());
    ASSERT_NE(face, nullptr);
    ASSERT_NE(face->actionInterface(), nullptr);
    // The accessibility toggle action must take the same write path as a mouse click.
    face->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_TRUE(OvraStateProbe::virtualScreens(s.ovra()).profiles()[1].reconnectOnLaunch) << "the toggle writes as a click does";
}

TEST(VirtualScreensGroup, ForgetAlert)
{
    struct Case {
        const char* how;
        bool forgotten;
    };
    // Four ways to dismiss the alert. Only the Forget button removes the profile.
    const Case cases[] = {{"Forget", true}, {"Cancel", false}, {"Escape", false}, {"close", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        VirtualScene s;
        // Profile 7 is connected first, so forgetting it must also disconnect it: displayIDs is
        // empty only when the profile was forgotten.
        OvraStateProbe::virtualScreens(s.ovra()).connect(OvraStateProbe::virtualScreens(s.ovra()).profiles().front());
        s.ovra().reload();
        SettingsView& v = s.open();
        s.block(7)->forgetButton()->click();
        // removal holds the profile awaiting confirmation for as long as the alert is up.
        ASSERT_TRUE(v.removal().has_value());
        EXPECT_EQ(v.removal()->id, 7u);
        QPointer<ui::Alert> alert = v.forgetAlert();
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->windowTitle(), "Forget this virtual screen?");
        const QString how = QString::fromLatin1(c.how);
        if (how == "Forget")
            alert->actionButton()->click();
        else if (how == "Cancel")
            alert->cancelButton()->click();
        else if (how == "Escape")
            QTest::keyClick(alert, Qt::Key_Escape);
        else
            alert->close();
        s.settle();
        EXPECT_FALSE(v.removal().has_value()) << "no removal stays pending";
        EXPECT_EQ(OvraStateProbe::virtualScreens(s.ovra()).profiles().size(), c.forgotten ? 1u : 2u);
        EXPECT_EQ(OvraStateProbe::virtualScreens(s.ovra()).displayIDs().empty(), c.forgotten);
        EXPECT_EQ(v.overview()->blockCount(), c.forgotten ? 1 : 2);
    }
}

TEST(VirtualScreensGroup, LiveScreenInTheStripAndItsPage)
{
    VirtualScene s;
    const DisplayID id = OvraStateProbe::virtualScreens(s.ovra()).connect(OvraStateProbe::virtualScreens(s.ovra()).profiles().front());
    s.ovra().reload();
    SettingsView& v = s.open();
    const std::vector<StripButton*> buttons = v.stripButtons();
    // Three physical displays, Overview and the live virtual screen make five buttons. The virtual
    // screen comes last with its own icon.
    ASSERT_EQ(buttons.size(), 5u);
    EXPECT_EQ(buttons[4]->title(), "Side");
    EXPECT_EQ(buttons[4]->icon(), "rectangle.on.rectangle");
    EXPECT_EQ(buttons[1]->icon(), "laptopcomputer");

    // A live virtual screen's page has no custom resolutions; a physical display's has.
    s.ovra().setSettingsTarget(s.listed(id).key);
    s.settle();
    ASSERT_NE(v.displayOptions(), nullptr);
    EXPECT_FALSE(v.displayOptions()->customGroup()->isVisible());
    s.ovra().setSettingsTarget(s.listed(2).key);
    s.settle();
    EXPECT_TRUE(v.displayOptions()->customGroup()->isVisible());
}

} // namespace
} // namespace vantile::settings

// The rows of the panel that stream a display, disconnect and reconnect displays.

#include "panel_scene.h"

#include "menu/mini_switch.h"
#include "stream/stream_scene.h"
#include "ui/alert.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>

#include <gtest/gtest.h>

namespace vantile {
namespace {

using namespace test;

// Row titles in list order, so a whole list can be compared with one vector literal.
std::vector<QString> titlesOf(ItemList* list)
{
    std::vector<QString> out;
    for (ItemRow* r : list->rows())
        out.push_back(r->title());
    return out;
}

TEST(StreamRows, DestinationsPictureInPictureAndTheStopRows)
{
    PanelScene s(streamWorld());
    // The streams started in this test are given these surfaces through the state.
    FakeSurfaces surfaces;
    s.ovra().setStreamWindows(&surfaces, nullptr);
    s.expand(1);
    QuickScreen& panel = s.section(1);
    panel.pressSection(QuickSection::stream);
    EXPECT_TRUE(panel.streamNote()->isHidden());
    // Display 4 mirrors this one: it is no destination.
    EXPECT_EQ(titlesOf(panel.items(QuickSection::stream)),
              (std::vector<QString>{"Stream to Side Monitor", "Stream to Projector"}));

    // The picture-in-picture row starts a stream. The scheduler runs until idle so the start
    // completes before the checks.
    panel.row(QuickScreen::PictureInPictureRow)->click();
    s.scheduler.runUntilIdle();
    s.settle();
    ASSERT_TRUE(s.ovra().isStreaming());
    // While this display streams, its list gains a final stop row.
    EXPECT_EQ(titlesOf(panel.items(QuickSection::stream)).back(), "Stop streams from this display");
    s.ovra().setToolsExpanded(true);
    s.settle();
    // The last row of Tools stops every stream. It is shown only while a stream runs.
    MenuAction* stopAll = s.panel->toolRows().back();
    EXPECT_FALSE(stopAll->isHidden());

    // The first destination row, "Stream to Side Monitor", adds a stream, and display 1 is still
    // the only source.
    panel.items(QuickSection::stream)->rows().front()->click();
    s.scheduler.runUntilIdle();
    s.settle();
    EXPECT_EQ(s.ovra().streamingSources(), std::set<DisplayID>{1});
    // The last row is now the stop row. It ends this display's streams, here all of them, so the
    // Tools stop row hides as well.
    panel.items(QuickSection::stream)->rows().back()->click();
    s.settle();
    EXPECT_FALSE(s.ovra().isStreaming());
    EXPECT_TRUE(stopAll->isHidden()) << "gone with the last stream";

    // A new stream is started so the Tools stop row can be tested on its own.
    panel.row(QuickScreen::PictureInPictureRow)->click();
    s.scheduler.runUntilIdle();
    s.settle();
    ASSERT_FALSE(stopAll->isHidden());
    stopAll->click();
    s.settle();
    EXPECT_FALSE(s.ovra().isStreaming());
    EXPECT_TRUE(s.messages.empty()) << s.messages.front().toStdString();
}

TEST(StreamRows, OneDisplayShowsTheNoteAndMirroredByTheOtherShowsNothing)
{
    sim::WorldModel lone = defaultWorld();
    // Keeps only the first display, leaving no destination to stream to.
    lone.displays.resize(1);
    PanelScene one(lone);
    one.expand(1);
    one.section(1).pressSection(QuickSection::stream);
    EXPECT_FALSE(one.section(1).streamNote()->isHidden());
    EXPECT_EQ(one.section(1).streamNote()->text(), "Connect another display to stream to it.");
    EXPECT_TRUE(one.section(1).items(QuickSection::stream)->rows().empty());
    // Picture in picture needs no other display, so its row stays visible.
    EXPECT_FALSE(one.section(1).row(QuickScreen::PictureInPictureRow)->isHidden());

    sim::WorldModel mirrored = defaultWorld();
    // The second display mirrors display 1 from the same origin. With it as the only other
    // display, there is no destination row and no note either.
    mirrored.displays[1].mirrorSource = 1;
    mirrored.displays[1].origin = {0, 0};
    PanelScene two(mirrored);
    two.expand(1);
    two.section(1).pressSection(QuickSection::stream);
    EXPECT_TRUE(two.section(1).streamNote()->isHidden());
    EXPECT_TRUE(two.section(1).items(QuickSection::stream)->rows().empty());
}

// builtIn and monitor are the expected enabled states of the switches in sections 1 and 2.
// Together the cases show the rule: the monitor can go whenever the built-in panel remains, and
// the built-in panel can go only when the monitor's brightness comes over DDC/CI (kMonitor).
// Neither can go when there is a single display or the two are mirrored.
TEST(DisconnectSwitch, EnabledByTheStatesRuleAsATable)
{
    struct Case {
        const char* name;
        std::function<void(sim::WorldModel&)> world;
        BrightnessSamples samples;
        bool builtIn, monitor;
    };
    const auto none = [](sim::WorldModel&) { };
    // kMonitor is the method that lets the monitor keep the user in control; kSoftware dimming
    // does not.
    const BrightnessSample ddc{0.5, brightness::kMonitor};
    const BrightnessSample dimmed{0.5, brightness::kSoftware};
    const Case cases[] = {
        // The monitor can go: the built-in panel keeps the user in control.
        {"no samples", none, {}, false, true},
        {"monitor dimmed in software", none, {{2, dimmed}}, false, true},
        {"monitor with DDC/CI brightness", none, {{2, ddc}}, true, true},
        {"single display", [](sim::WorldModel& w) { w.displays.resize(1); }, {}, false, false},
        {"mirrored",
         [](sim::WorldModel& w) {
             w.displays[1].mirrorSource = 1;
             w.displays[1].origin = {0, 0};
         },
         {{2, ddc}}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::WorldModel world = defaultWorld();
        c.world(world);
        PanelScene s(world);
        s.ovra().setSamples(c.samples);
        s.settle();
        EXPECT_EQ(s.section(1).disconnectSwitch()->isEnabled(), c.builtIn);
        // The single-display world has no section 2.
        if (s.panel->section(2)) {
            EXPECT_EQ(s.section(2).disconnectSwitch()->isEnabled(), c.monitor);
        }
        // A switch that cannot be used says why.
        EXPECT_EQ(s.section(1).disconnectSwitch()->toolTip(),
                  c.builtIn ? QStringLiteral("Disconnect this display for this app session")
                            : QStringLiteral("A display can be disconnected only while another physical display stays "
                                             "active: a built-in panel, or a monitor whose brightness Vantile sets over "
                                             "DDC/CI."));
    }
}

TEST(DisconnectSwitch, TheAlertDisconnectsAndTheDisconnectedRowReconnects)
{
    PanelScene s;
    const QString name = s.listed(2).name;
    MiniSwitch* toggle = s.section(2).disconnectSwitch();
    // The switch does not disconnect by itself; it opens an alert first.
    toggle->click();
    QPointer<ui::Alert> alert = s.section(2).disconnectAlert();
    ASSERT_TRUE(alert);
    std::vector<QString> texts;
    for (QLabel* l : alert->findChildren<QLabel*>())
        texts.push_back(l->text());
    EXPECT_EQ(texts, (std::vector<QString>{"Disconnect " + name + " from the desktop?",
                                           "You can reconnect it from the menu. Physical connections are restored "
                                           "when Vantile quits."}));
    // Accepting records the disconnection in the state at once. The panel changes only after the
    // 220 ms advance.
    alert->actionButton()->click();
    ASSERT_EQ(s.ovra().disconnected().size(), 1u);
    s.advance(std::chrono::milliseconds(220));
    s.settle();
    // Section 2 is gone, and a reconnect row stands in its place.
    EXPECT_EQ(s.panel->section(2), nullptr);
    ASSERT_EQ(s.panel->reconnectSwitches().size(), 1u);
    MiniSwitch* reconnect = s.panel->reconnectSwitches()[0];
    EXPECT_FALSE(reconnect->isChecked());
    EXPECT_EQ(reconnect->accessibleName(), "Reconnect " + name);
    // The list: a section, the disconnected row, the Tools header.
    EXPECT_EQ(s.wanted(), 6 + (32 + 66 + 18) + 32 + 30 + 2 * 2 + 32);

    reconnect->click();
    // The switch stays off while reconnecting. The reconnect itself lands after the same 220 ms.
    EXPECT_FALSE(reconnect->isChecked()) << "the switch never shows on";
    s.advance(std::chrono::milliseconds(220));
    s.settle();
    EXPECT_TRUE(s.ovra().disconnected().empty());
    EXPECT_TRUE(s.panel->reconnectSwitches().empty());
    ASSERT_NE(s.panel->section(2), nullptr);
    // Flushes the deferred deletions of the old rows before the final check.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(s.messages.empty()) << s.messages.front().toStdString();
}

} // namespace
} // namespace vantile

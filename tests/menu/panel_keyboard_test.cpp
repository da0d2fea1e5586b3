// The menu panel from the keyboard and through a screen reader: every control is reached with
// Tab and the arrow keys, Enter and Space press, Escape closes; disclosures, choices and the
// disconnect switch read their states the right way round.

#include "panel_scene.h"

#include "menu/mini_switch.h"
#include "ui/alert.h"
#include "ui/clickable_row.h"

#include <QAccessible>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>

namespace vantile {
namespace {

using namespace test;

QAccessibleInterface* accessible(QObject* object)
{
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(object);
    EXPECT_NE(face, nullptr);
    return face;
}

// The panel shown and active, both displays expanded, the Tools open, a mirror section open
// and a notice pending, so that every kind of control is on screen.
struct KeyboardPanel : PanelScene {
    KeyboardPanel()
    {
        expand(1);
        expand(2);
        ovra().setToolsExpanded(true);
        ovra().setNotice(QStringLiteral("The monitor did not answer."));
        settle();
        section(2).pressSection(QuickSection::mirror);
        settle();
        panel->resize(284, int(measured.back()));
        panel->show();
        panel->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(panel.get()));
        settle();
    }
    // The controls a pointer can press or drag, as found in the widget tree.
    std::vector<QWidget*> controls() const
    {
        std::vector<QWidget*> found;
        for (QWidget* w : panel->findChildren<QWidget*>()) {
            const bool control = qobject_cast<QAbstractButton*>(w) || qobject_cast<PillSlider*>(w);
            if (control && w->isVisibleTo(panel.get()) && w->isEnabled())
                found.push_back(w);
        }
        return found;
    }
    void key(Qt::Key which)
    {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        QTest::keyClick(focus, which);
        settle();
    }
};

TEST(PanelKeyboard, TabReachesEveryControlInTheOrderShown)
{
    KeyboardPanel s;
    const std::vector<QWidget*> chain = s.panel->keyboardChain();
    const std::vector<QWidget*> controls = s.controls();
    EXPECT_GE(controls.size(), 25u);
    for (QWidget* control : controls) {
        EXPECT_NE(std::find(chain.begin(), chain.end(), control), chain.end())
            << control->metaObject()->className() << " " << control->accessibleName().toStdString();
        EXPECT_TRUE(control->focusPolicy() & Qt::TabFocus) << control->accessibleName().toStdString();
    }
    // The first section's header first, a header's switch right after its button, the footer's
    // Close last.
    ASSERT_GE(chain.size(), 3u);
    EXPECT_EQ(chain[0], s.section(1).headerButton());
    const auto header = std::find(chain.begin(), chain.end(), s.section(2).headerButton());
    ASSERT_NE(header, chain.end());
    ASSERT_TRUE(s.section(2).disconnectSwitch()->isEnabled());
    EXPECT_EQ(*(header + 1), s.section(2).disconnectSwitch());
    EXPECT_EQ(chain.back(), s.panel->closeButton());
    for (std::size_t i = 1; i < chain.size(); ++i) {
        const bool afterFooter = !s.panel->list()->isAncestorOf(chain[i - 1]);
        EXPECT_FALSE(afterFooter && s.panel->list()->isAncestorOf(chain[i])) << "the list comes before the footer";
    }

    s.panel->focusFirst();
    EXPECT_EQ(QApplication::focusWidget(), chain.front());
    for (std::size_t i = 1; i <= chain.size(); ++i) {
        s.key(Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), chain[i % chain.size()]) << "step " << i;
    }
    s.key(Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget(), chain.back()) << "Shift-Tab goes back round";
}

TEST(PanelKeyboard, ArrowsMoveEnterAndSpacePressEscapeCloses)
{
    KeyboardPanel s;
    ui::ClickableRow* tools = s.panel->toolsHeader();
    tools->setFocus(Qt::TabFocusReason);
    s.key(Qt::Key_Down);
    EXPECT_EQ(QApplication::focusWidget(), s.panel->toolRows().front()) << "Down: the next control";
    s.key(Qt::Key_Up);
    EXPECT_EQ(QApplication::focusWidget(), tools) << "Up: the one before";

    s.key(Qt::Key_Return);
    EXPECT_FALSE(s.ovra().toolsExpanded()) << "Enter presses the Tools header";
    s.key(Qt::Key_Space);
    EXPECT_TRUE(s.ovra().toolsExpanded()) << "so does Space";

    s.section(1).chevron()->setFocus(Qt::TabFocusReason);
    s.key(Qt::Key_Enter);
    EXPECT_FALSE(s.ovra().expanded().count(s.listed(1).key)) << "Enter on the chevron collapses the display";

    // A slider keeps Up and Down for its steps.
    PillSlider* brightness = s.section(2).brightnessSlider();
    if (brightness->isEnabled()) {
        brightness->setFocus(Qt::TabFocusReason);
        s.key(Qt::Key_Down);
        EXPECT_EQ(QApplication::focusWidget(), brightness);
    }

    EXPECT_EQ(s.closes, 0);
    s.key(Qt::Key_Escape);
    EXPECT_EQ(s.closes, 1) << "Escape closes the panel";
}

TEST(PanelAccessibility, DisclosuresChoicesTheWarningAndTheDisconnectSwitch)
{
    KeyboardPanel s;
    QuickScreen& external = s.section(2);

    // The chevron, the header and the Tools header say whether their block is open.
    for (QAbstractButton* disclosure : {static_cast<QAbstractButton*>(external.chevron()),
                                        static_cast<QAbstractButton*>(external.headerButton()),
                                        static_cast<QAbstractButton*>(s.panel->toolsHeader())}) {
        QAccessibleInterface* face = accessible(disclosure);
        EXPECT_EQ(face->role(), QAccessible::Button);
        EXPECT_TRUE(face->state().expandable);
        EXPECT_TRUE(face->state().expanded) << face->text(QAccessible::Name).toStdString();
    }
    s.collapse(2);
    EXPECT_FALSE(accessible(external.chevron())->state().expanded);
    EXPECT_TRUE(accessible(external.chevron())->state().collapsed);
    accessible(external.chevron())->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    s.settle();
    EXPECT_TRUE(s.ovra().expanded().count(s.listed(2).key)) << "its press action expands";
    MenuAction* mirrorRow = external.row(QuickScreen::MirrorRow);
    EXPECT_TRUE(accessible(mirrorRow)->state().expanded) << "the open section's row";
    EXPECT_FALSE(accessible(external.row(QuickScreen::DisplayModeRow))->state().expanded);

    // The mirror choices are radio buttons checked where marked.
    const std::vector<ItemRow*> mirror = external.items(QuickSection::mirror)->rows();
    ASSERT_GE(mirror.size(), 2u);
    for (ItemRow* row : mirror) {
        EXPECT_EQ(accessible(row)->role(), QAccessible::RadioButton);
        EXPECT_EQ(accessible(row)->state().checked, row->checked()) << row->title().toStdString();
    }
    EXPECT_TRUE(accessible(mirror.front())->state().checked) << "Extend Desktop";

    // The warning is named after the notice it shows.
    EXPECT_EQ(accessible(s.panel->warningButton())->text(QAccessible::Name), "The monitor did not answer.");

    // "Disconnect …" reads not checked while the display is connected; its toggle action asks.
    MiniSwitch* disconnect = external.disconnectSwitch();
    ASSERT_TRUE(disconnect->isEnabled());
    QAccessibleInterface* face = accessible(disconnect);
    EXPECT_EQ(face->text(QAccessible::Name), QStringLiteral("Disconnect %1").arg(s.listed(2).name));
    EXPECT_EQ(face->role(), QAccessible::CheckBox);
    EXPECT_FALSE(face->state().checked);
    face->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_NE(external.disconnectAlert(), nullptr) << "the disconnect alert asks";
    EXPECT_FALSE(face->state().checked) << "still connected";
}

} // namespace
} // namespace vantile

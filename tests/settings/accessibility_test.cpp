// The settings window's selectors and switches as a screen reader and the keyboard use them.

#include "settings_scene.h"

#include "settings/about_page.h"
#include "settings/application_page.h"
#include "settings/keyboard_page.h"
#include "settings/menu_page.h"
#include "ui/focus_ring.h"

#include <QAccessible>
#include <QCheckBox>
#include <QTest>

namespace vantile::settings {
namespace {

using test::SettingsScene;

// The settings target the tests expect once the third strip button is acted on or pressed; acting
// on the first button, Overview, sets the target back to nullopt.
const QString kStudioKey = QStringLiteral("9E8A7D21-3B4C-4F10-8C6E-5A2B1D3E4F02");

QAccessibleInterface* accessible(QObject* object)
{
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(object);
    // EXPECT rather than ASSERT, because fatal assertions only work in functions returning void;
    // the test goes on and the null reaches the caller.
    EXPECT_NE(face, nullptr);
    return face;
}

// Runs the named action as assistive technology does; false when the object does not offer it.
bool act(QObject* object, const QString& action)
{
    QAccessibleInterface* face = accessible(object);
    // Each step of the chain can be missing: no interface, no action interface, or an interface
    // that does not list the action. Returning false lets the tests fail with ASSERT_TRUE instead
    // of crashing.
    if (!face || !face->actionInterface() || !face->actionInterface()->actionNames().contains(action))
        return false;
    face->actionInterface()->doAction(action);
    return true;
}

bool selectedState(QObject* object)
{
    const QAccessible::State state = accessible(object)->state();
    // A selector must report checked and selected alike, so one result serves for both.
    EXPECT_EQ(state.checked, state.selected);
    return state.selected;
}

// A press of the key on the widget that has the focus.
void key(Qt::Key which)
{
    QWidget* focus = QApplication::focusWidget();
    // In a void helper, a failed ASSERT returns from the helper only; the calling test keeps
    // running and records the failure.
    ASSERT_NE(focus, nullptr);
    QTest::keyClick(focus, which);
}

// Each selector test runs once per action, because screen readers may use either one and both must
// switch.
const QString kActions[] = {QAccessibleActionInterface::pressAction(), QAccessibleActionInterface::toggleAction()};

TEST(SettingsAccessibility, StripItemsAreSelectorsTheirActionsSwitch)
{
    for (const QString& action : kActions) {
        SCOPED_TRACE(action.toStdString());
        // A fresh scene per action, so the selection from the first run cannot carry over into the
        // second.
        SettingsScene s;
        SettingsView& v = s.open();
        std::vector<StripButton*> buttons = v.stripButtons();
        ASSERT_EQ(buttons.size(), 3u);
        for (StripButton* button : buttons) {
            EXPECT_EQ(accessible(button)->role(), QAccessible::RadioButton);
            EXPECT_EQ(accessible(button)->text(QAccessible::Name), button->title());
            // At opening, only the first button, Overview, is selected.
            EXPECT_EQ(selectedState(button), button == buttons[0]);
        }
        ASSERT_TRUE(act(buttons[2], action));
        // Lets the queued change reach the settings target before it is read.
        s.settle();
        EXPECT_EQ(s.ovra().settingsTarget(), kStudioKey);
        ASSERT_NE(v.displayOptions(), nullptr);
        EXPECT_TRUE(selectedState(v.stripButtons()[2]));
        EXPECT_FALSE(selectedState(v.stripButtons()[0]));
        // The selected one stays selected.
        ASSERT_TRUE(act(v.stripButtons()[2], action));
        s.settle();
        EXPECT_TRUE(selectedState(v.stripButtons()[2]));
        EXPECT_EQ(s.ovra().settingsTarget(), kStudioKey);
        ASSERT_TRUE(act(v.stripButtons()[0], action));
        s.settle();
        EXPECT_EQ(s.ovra().settingsTarget(), std::nullopt);
    }
}

TEST(SettingsAccessibility, SidebarPagesAreSelectorsTheirActionsSwitch)
{
    for (const QString& action : kActions) {
        SCOPED_TRACE(action.toStdString());
        SettingsScene s;
        SettingsView& v = s.open();
        PageButton* keyboard = v.pageButton(PreferencePage::keyboard);
        EXPECT_EQ(accessible(keyboard)->role(), QAccessible::RadioButton);
        EXPECT_EQ(accessible(keyboard)->text(QAccessible::Name), "Keyboard");
        // The Displays page is the one shown at opening.
        EXPECT_TRUE(selectedState(v.pageButton(PreferencePage::displays)));
        EXPECT_FALSE(selectedState(keyboard));
        ASSERT_TRUE(act(keyboard, action));
        s.settle();
        EXPECT_EQ(v.page(), PreferencePage::keyboard);
        EXPECT_TRUE(selectedState(keyboard));
        EXPECT_FALSE(selectedState(v.pageButton(PreferencePage::displays)));
        ASSERT_TRUE(act(keyboard, action));
        // There is no settle here, so the selection must hold both immediately and through the
        // repeated action.
        EXPECT_TRUE(selectedState(keyboard)) << "the shown page stays selected";
    }
}

TEST(SettingsAccessibility, SwitchesAndBoxesWriteOnTheirToggleAction)
{
    SettingsScene s;
    SettingsView& v = s.open();
    SwitchToggle* details = v.detailsSwitch();
    EXPECT_EQ(accessible(details)->role(), QAccessible::CheckBox);
    EXPECT_EQ(accessible(details)->text(QAccessible::Name), "Show details");
    // The option is read first, so the test works with whichever default the scene starts with.
    const bool was = s.ovra().options().detailed();
    ASSERT_TRUE(act(details, QAccessibleActionInterface::toggleAction()));
    EXPECT_EQ(s.ovra().options().detailed(), !was);
    EXPECT_TRUE(accessible(details)->state().checked == !was);

    // The dock box sits on the Application page, which must be shown and settled before its box
    // can be acted on.
    v.setPage(PreferencePage::application);
    s.settle();
    QCheckBox* dock = v.applicationPage()->dockBox();
    const bool dockWas = s.ovra().options().dockForSettings();
    ASSERT_TRUE(act(dock, QAccessibleActionInterface::toggleAction()));
    EXPECT_EQ(s.ovra().options().dockForSettings(), !dockWas);
    EXPECT_EQ(dock->isChecked(), !dockWas);
}

TEST(SettingsKeyboard, TabWalksThePagesThenTheStripInOrderAndSpaceSwitches)
{
    SettingsScene s;
    SettingsView& v = s.open();
    v.activateWindow();
    // Tab and Space only move focus and act in an active window, so the test waits for activation
    // first.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&v));
    std::vector<StripButton*> buttons = v.stripButtons();
    ASSERT_EQ(buttons.size(), 3u);
    for (StripButton* button : buttons)
        EXPECT_TRUE(button->focusPolicy() & Qt::TabFocus);

    // Focus starts on the Displays page button, which the loop expects to be first in
    // kPreferencePages.
    v.pageButton(PreferencePage::displays)->setFocus(Qt::OtherFocusReason);
    // The pages in order, the switch, then the strip from Overview to the last display.
    for (PreferencePage page : kPreferencePages) {
        SCOPED_TRACE(rawValue(page).toStdString());
        EXPECT_EQ(QApplication::focusWidget(), v.pageButton(page));
        key(Qt::Key_Tab);
    }
    EXPECT_EQ(QApplication::focusWidget(), v.detailsSwitch());
    for (StripButton* button : buttons) {
        key(Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), button) << button->title().toStdString();
    }
    // Space on the focused third button selects its display, as the toggle action did above.
    key(Qt::Key_Space);
    s.settle();
    EXPECT_EQ(s.ovra().settingsTarget(), kStudioKey);
    EXPECT_TRUE(v.stripButtons()[2]->isChecked());

    // The focused item shows a ring, which goes with the focus.
    EXPECT_TRUE(ui::showsFocusRing(*buttons[2]));
    // The third button's rendering is captured while it has focus; moving focus to the second
    // button must change its pixels, which shows the ring went away.
    const QImage focused = buttons[2]->grab().toImage();
    buttons[1]->setFocus(Qt::BacktabFocusReason);
    EXPECT_NE(buttons[2]->grab().toImage(), focused);

    // Space on a page switches to it.
    v.pageButton(PreferencePage::about)->setFocus(Qt::OtherFocusReason);
    key(Qt::Key_Space);
    s.settle();
    EXPECT_EQ(v.page(), PreferencePage::about);
}

} // namespace
} // namespace vantile::settings

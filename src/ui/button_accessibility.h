#pragma once

class QAbstractButton;

namespace vantile::ui {

// What a checkable button is to assistive technology.
enum class ButtonRole {
    // One choice of a group (a page, a display, a filter), announced with its selected state.
    Selector,
    // An on-off control, announced as a check box with its state.
    Switch,
    // A switch whose name says what turning it off does ("Disconnect …"): announced as a check
    // box that is checked while the switch reads off.
    OffSwitch,
    // A button that shows or hides a block, announced with its expanded or collapsed state.
    Disclosure,
    // One row of a list that marks the current choice (a mode, a mirror source), announced as
    // a radio button checked while marked; the owner sets the mark, a press only acts.
    Choice,
};

// The button's accessibility actions, press and toggle alike, click it as the pointer and the
// Space key do, so that whatever listens to the click runs (Qt's own toggle action only flips
// the check).
void setAccessibleRole(QAbstractButton* button, ButtonRole role);

// Whether the block a disclosure button shows is open; announced when it changes.
void setExpanded(QAbstractButton* button, bool expanded);
// Whether a choice row is marked, or a switch that keeps no check of its own (a favourite's
// star) is on; announced when it changes.
void setMarked(QAbstractButton* button, bool marked);

} // namespace vantile::ui

#pragma once

class QAbstractButton;

namespace vantile::ui {

// What a checkable button is to assistive technology.
enum class ButtonRole {
    // One choice of a group (a page, a display, a filter), announced with its selected state.
    Selector,
    // An on-off control, announced as a check box with its state.
    Switch,
};

// The button's accessibility actions, press and toggle alike, click it as the pointer and the
// Space key do, so that whatever listens to the click runs (Qt's own toggle action only flips
// the check).
void setAccessibleRole(QAbstractButton* button, ButtonRole role);

} // namespace vantile::ui

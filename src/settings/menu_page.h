/*
 * Declares the app-menu options page, which keeps one OptionBox per menu option in construction
 * order, plus the button that opens the app menu.
 */
#pragma once

#include "settings/option_box.h"

#include <QWidget>

#include <vector>

class QCheckBox;
class QPushButton;

namespace vantile {
class OvraOptions;
class OvraState;
}

namespace vantile::settings {

// The content of "Customize App Menu Contents".
class MenuPage final : public QWidget {
    Q_OBJECT

public:
    MenuPage(OvraState& ovra, OvraOptions& options, QWidget* parent = nullptr);
    void refresh();

    // The index follows the constructor's table order; at() throws outside it, negatives included.
    QCheckBox* box(int index) const { return boxes_.at(std::size_t(index)).box(); }
    QPushButton* openMenuButton() const { return openMenu_; }

private:
    std::vector<OptionBox> boxes_;
    QPushButton* openMenu_ = nullptr;
};

} // namespace vantile::settings

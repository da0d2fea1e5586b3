/*
 * Declares the overview row for one display. It keeps the key of the display it last showed, which
 * its Configure button reports, and reaches the state through a pointer that clears when the state
 * is destroyed.
 */
#pragma once

#include "display/model.h"

#include <QPointer>
#include <QString>
#include <QWidget>

class QLabel;
class QPushButton;

namespace vantile {
class OvraState;
namespace ui {
class SymbolView;
}
}

namespace vantile::settings {

// One connected display on the overview: its symbol, name, current mode and "Configure".
class OverviewDisplayRow final : public QWidget {
    Q_OBJECT

public:
    OverviewDisplayRow(OvraState& ovra, QWidget* parent = nullptr);
    void showDisplay(const OvraDisplay& display);

    QLabel* nameLabel() const { return name_; }
    QLabel* modeLabel() const { return mode_; }
    ui::SymbolView* symbol() const { return symbol_; }
    QPushButton* configureButton() const { return configure_; }

private:
    QPointer<OvraState> ovra_;
    // Empty until the first showDisplay.
    QString key_;
    ui::SymbolView* symbol_ = nullptr;
    QLabel* name_ = nullptr;
    QLabel* mode_ = nullptr;
    QPushButton* configure_ = nullptr;
};

} // namespace vantile::settings

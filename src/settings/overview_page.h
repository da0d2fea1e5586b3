#pragma once

#include "display/model.h"

#include <QPointer>
#include <QWidget>

#include <map>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace vantile {
class OvraState;
namespace ui {
class SymbolView;
}
}

namespace vantile::settings {

class ArrangementView;
class PrefGroup;

// One connected display on the overview: its symbol, name, current mode and "Configure".
class DisplayRow final : public QWidget {
    Q_OBJECT

public:
    DisplayRow(OvraState& ovra, QWidget* parent = nullptr);
    void showDisplay(const OvraDisplay& display);

    QLabel* nameLabel() const { return name_; }
    QLabel* modeLabel() const { return mode_; }
    ui::SymbolView* symbol() const { return symbol_; }
    QPushButton* configureButton() const { return configure_; }

private:
    QPointer<OvraState> ovra_;
    QString key_;
    ui::SymbolView* symbol_ = nullptr;
    QLabel* name_ = nullptr;
    QLabel* mode_ = nullptr;
    QPushButton* configure_ = nullptr;
};

// The Displays page while no listed display is selected: the arrangement miniature with a row
// per connected display, and the footer.
class OverviewPage final : public QWidget {
    Q_OBJECT

public:
    explicit OverviewPage(OvraState& ovra, QWidget* parent = nullptr);

    // Shows the state as published now; rows are kept per display identifier.
    void refresh();

    ArrangementView* arrangement() const { return arrangement_; }
    DisplayRow* rowFor(DisplayID id) const;
    int rowCount() const;
    PrefGroup* displaysGroup() const { return displaysGroup_; }
    QPushButton* redetectButton() const { return redetect_; }
    QPushButton* openMenuButton() const { return openMenu_; }

private:
    QPointer<OvraState> ovra_;
    PrefGroup* displaysGroup_ = nullptr;
    ArrangementView* arrangement_ = nullptr;
    QVBoxLayout* rows_ = nullptr;
    std::map<DisplayID, QPointer<DisplayRow>> rowByID_;
    QPushButton* redetect_ = nullptr;
    QPushButton* openMenu_ = nullptr;
};

} // namespace vantile::settings

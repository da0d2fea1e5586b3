#pragma once

#include "display/model.h"
#include "display/model_virtual.h"

#include <QPointer>
#include <QWidget>

#include <map>

class QCheckBox;
class QLabel;
class QPushButton;
class QToolButton;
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

// One saved virtual screen: its name and size, Connect or Disconnect, forget, and whether it
// reconnects when the application opens.
class ProfileBlock final : public QWidget {
    Q_OBJECT

public:
    ProfileBlock(OvraState& ovra, QWidget* parent = nullptr);
    void showProfile(const VirtualProfile& profile);

    const VirtualProfile& profile() const { return profile_; }
    QLabel* nameLabel() const { return name_; }
    QLabel* sizeLabel() const { return size_; }
    QPushButton* connectButton() const { return connect_; }
    QToolButton* forgetButton() const { return forget_; }
    QCheckBox* reconnectBox() const { return reconnect_; }

signals:
    void forgetRequested(const vantile::VirtualProfile& profile);

private:
    void connectOrDisconnect();

    QPointer<OvraState> ovra_;
    VirtualProfile profile_;
    QLabel* name_ = nullptr;
    QLabel* size_ = nullptr;
    QPushButton* connect_ = nullptr;
    QToolButton* forget_ = nullptr;
    QCheckBox* reconnect_ = nullptr;
};

// The Displays page while no listed display is selected: the arrangement miniature with a row
// per connected display, and the footer.
class OverviewPage final : public QWidget {
    Q_OBJECT

public:
    explicit OverviewPage(OvraState& ovra, QWidget* parent = nullptr);

signals:
    // A saved virtual screen's trash button was pressed.
    void forgetRequested(const vantile::VirtualProfile& profile);

public:

    // Shows the state as published now; rows are kept per display identifier.
    void refresh();

    ArrangementView* arrangement() const { return arrangement_; }
    DisplayRow* rowFor(DisplayID id) const;
    int rowCount() const;
    PrefGroup* displaysGroup() const { return displaysGroup_; }
    PrefGroup* virtualGroup() const { return virtualGroup_; }
    QPushButton* createButton() const { return create_; }
    ProfileBlock* blockFor(std::uint32_t profileID) const;
    int blockCount() const;
    QPushButton* redetectButton() const { return redetect_; }
    QPushButton* openMenuButton() const { return openMenu_; }

private:
    QPointer<OvraState> ovra_;
    PrefGroup* displaysGroup_ = nullptr;
    ArrangementView* arrangement_ = nullptr;
    QVBoxLayout* rows_ = nullptr;
    std::map<DisplayID, QPointer<DisplayRow>> rowByID_;
    PrefGroup* virtualGroup_ = nullptr;
    QPushButton* create_ = nullptr;
    QVBoxLayout* blocks_ = nullptr;
    // A profile's block and the divider above it.
    std::map<std::uint32_t, std::pair<QPointer<ProfileBlock>, QPointer<QWidget>>> blockByID_;
    QPushButton* redetect_ = nullptr;
    QPushButton* openMenu_ = nullptr;
};

} // namespace vantile::settings

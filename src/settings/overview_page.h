#pragma once

#include "display/model.h"
#include "display/model_virtual.h"
#include "settings/overview_display_row.h"
#include "settings/profile_block.h"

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
    OverviewDisplayRow* rowFor(DisplayID id) const;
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
    std::map<DisplayID, QPointer<OverviewDisplayRow>> rowByID_;
    PrefGroup* virtualGroup_ = nullptr;
    QPushButton* create_ = nullptr;
    QVBoxLayout* blocks_ = nullptr;
    // A profile's block and the divider above it.
    std::map<std::uint32_t, std::pair<QPointer<ProfileBlock>, QPointer<QWidget>>> blockByID_;
    QPushButton* redetect_ = nullptr;
    QPushButton* openMenu_ = nullptr;
};

} // namespace vantile::settings

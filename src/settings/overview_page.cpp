/*
 * Builds the overview page: connected displays under the arrangement view, saved virtual screens
 * under a create button, and a footer with redetect and open-menu buttons. refresh reconciles both
 * lists with the state. It reuses the widget kept for each id, creates missing ones, puts all of
 * them in list order and deletes those whose id is gone.
 */
#include "settings/overview_page.h"

#include "settings/arrangement_view.h"
#include "settings/pref_group.h"
#include "settings/settings_kit.h"
#include "state/ovra_state.h"
#include "ui/button_accessibility.h"
#include "ui/style.h"
#include "ui/symbol_view.h"
#include "ui/symbols.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QToolButton>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace vantile::settings {

OverviewPage::OverviewPage(OvraState& ovra, QWidget* parent) : QWidget(parent), ovra_(&ovra)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(19);

    displaysGroup_ = new PrefGroup(tr("Connected Displays"), this);
    arrangement_ = new ArrangementView(ovra, displaysGroup_->box());
    arrangement_->setFixedHeight(121);
    displaysGroup_->content()->addWidget(arrangement_);
    displaysGroup_->content()->addWidget(divider(Qt::Horizontal, displaysGroup_->box()));
    rows_ = new QVBoxLayout;
    rows_->setSpacing(10);
    displaysGroup_->content()->addLayout(rows_);
    column->addWidget(displaysGroup_);

    virtualGroup_ = new PrefGroup(tr("Virtual Screens"), this);
    auto* header = new QHBoxLayout;
    header->addWidget(plainLabel(tr("Saved virtual screens"), virtualGroup_->box()));
    header->addStretch(1);
    create_ = new QPushButton(tr("Create Virtual Screen…"), virtualGroup_->box());
    header->addWidget(create_);
    virtualGroup_->content()->addLayout(header);
    blocks_ = new QVBoxLayout;
    blocks_->setSpacing(10);
    virtualGroup_->content()->addLayout(blocks_);
    column->addWidget(virtualGroup_);
    connect(create_, &QPushButton::clicked, this, [this] {
        if (ovra_ && ovra_->showNewScreen)
            ovra_->showNewScreen();
    });

    auto* footer = new QHBoxLayout;
    redetect_ = new QPushButton(tr("Redetect Displays"), this);
    openMenu_ = new QPushButton(tr("Open App Menu"), this);
    footer->addWidget(redetect_);
    footer->addStretch(1);
    footer->addWidget(openMenu_);
    column->addLayout(footer);

    connect(redetect_, &QPushButton::clicked, this, [this] {
        if (ovra_)
            ovra_->reload();
    });
    connect(openMenu_, &QPushButton::clicked, this, [this] {
        if (ovra_ && ovra_->showMenu)
            ovra_->showMenu();
    });
    // The first refresh fills both lists with what the state lists at construction.
    refresh();
}

OverviewDisplayRow* OverviewPage::rowFor(DisplayID id) const
{
    auto it = rowByID_.find(id);
    // A row deleted elsewhere leaves a cleared pointer, whose data() is null, so it reads as
    // absent.
    return it == rowByID_.end() ? nullptr : it->second.data();
}

int OverviewPage::rowCount() const
{
    return int(rowByID_.size());
}

ProfileBlock* OverviewPage::blockFor(std::uint32_t profileID) const
{
    auto it = blockByID_.find(profileID);
    return it == blockByID_.end() ? nullptr : it->second.first.data();
}

int OverviewPage::blockCount() const
{
    return int(blockByID_.size());
}

void OverviewPage::refresh()
{
    // With the state gone, the page keeps what it last showed.
    if (!ovra_)
        return;
    arrangement_->refresh();

    std::map<DisplayID, QPointer<OverviewDisplayRow>> kept;
    int index = 0;
    for (const OvraDisplay& display : ovra_->displays()) {
        QPointer<OverviewDisplayRow> row;
        // A stored row is reused only while its widget exists, and it is taken out of the old map
        // so that what remains there afterwards is exactly the rows to delete.
        if (auto it = rowByID_.find(display.id); it != rowByID_.end() && it->second) {
            row = it->second;
            rowByID_.erase(it);
        } else {
            row = new OverviewDisplayRow(*ovra_, displaysGroup_->box());
        }
        row->showDisplay(display);
        // In list order; inserting a widget that is already in the layout moves it.
        if (rows_->indexOf(row) != index) {
            rows_->removeWidget(row);
            rows_->insertWidget(index, row);
        }
        // A child added after its parent is shown stays hidden until shown explicitly, so each
        // listed row is shown.
        row->setVisible(true);
        kept[display.id] = row;
        ++index;
    }
    // Rows still in the old map are for displays no longer listed; they leave the layout and hide
    // now, and their deletion waits for the event loop.
    for (auto& [id, row] : rowByID_)
        if (row) {
            rows_->removeWidget(row);
            row->hide();
            row->deleteLater();
        }
    rowByID_ = std::move(kept);

    // The saved virtual screens, each under a divider, kept per profile id.
    std::map<std::uint32_t, std::pair<QPointer<ProfileBlock>, QPointer<QWidget>>> keptBlocks;
    index = 0;
    for (const VirtualProfile& profile : ovra_->virtualProfiles()) {
        std::pair<QPointer<ProfileBlock>, QPointer<QWidget>> entry;
        // Divider and block are reused only as a pair; if either was deleted, a new pair is built
        // and the survivor, left in the old map, is deleted below.
        if (auto it = blockByID_.find(profile.id); it != blockByID_.end() && it->second.first && it->second.second) {
            entry = it->second;
            blockByID_.erase(it);
        } else {
            entry.second = divider(Qt::Horizontal, virtualGroup_->box());
            entry.first = new ProfileBlock(*ovra_, virtualGroup_->box());
            // Each new block's forget request is passed on as the page's own forgetRequested
            // signal.
            connect(entry.first, &ProfileBlock::forgetRequested, this, &OverviewPage::forgetRequested);
        }
        entry.first->showProfile(profile);
        // Each profile takes two slots, divider then block, so the second profile's divider
        // belongs at 2 and its block at 3.
        for (QWidget* w : {entry.second.data(), static_cast<QWidget*>(entry.first.data())}) {
            if (blocks_->indexOf(w) != index) {
                blocks_->removeWidget(w);
                blocks_->insertWidget(index, w);
            }
            w->setVisible(true);
            ++index;
        }
        keptBlocks[profile.id] = entry;
    }
    for (auto& [id, entry] : blockByID_)
        for (QWidget* w : {entry.second.data(), static_cast<QWidget*>(entry.first.data())})
            if (w) {
                blocks_->removeWidget(w);
                w->hide();
                w->deleteLater();
            }
    blockByID_ = std::move(keptBlocks);
}

} // namespace vantile::settings

#include "settings/overview_page.h"

#include "settings/arrangement_view.h"
#include "settings/pref_group.h"
#include "settings/settings_kit.h"
#include "state/ovra_state.h"
#include "ui/style.h"
#include "ui/symbol_view.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace vantile::settings {

DisplayRow::DisplayRow(OvraState& ovra, QWidget* parent) : QWidget(parent), ovra_(&ovra)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    symbol_ = new ui::SymbolView(QString(), this);
    symbol_->setSymbolSize(16);
    symbol_->setFixedWidth(22);
    layout->addWidget(symbol_);
    auto* text = new QVBoxLayout;
    text->setSpacing(3);
    name_ = plainLabel(QString(), this);
    text->addWidget(name_);
    mode_ = plainLabel(QString(), this);
    mode_->setFont(ui::textFont(ui::TextStyle::Caption));
    setSecondary(mode_);
    text->addWidget(mode_);
    layout->addLayout(text);
    layout->addStretch(1);
    configure_ = new QPushButton(tr("Configure"), this);
    layout->addWidget(configure_);
    connect(configure_, &QPushButton::clicked, this, [this] {
        if (ovra_)
            ovra_->setSettingsTarget(key_);
    });
}

void DisplayRow::showDisplay(const OvraDisplay& display)
{
    key_ = display.key;
    symbol_->setSymbol(display.builtIn ? QStringLiteral("laptopcomputer") : QStringLiteral("display"));
    if (name_->text() != display.name)
        name_->setText(display.name);
    mode_->setVisible(display.current.has_value());
    if (display.current)
        mode_->setText(display.current->modeLabel());
}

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

    // The saved virtual screens take their group here once virtual screens exist.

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
    refresh();
}

DisplayRow* OverviewPage::rowFor(DisplayID id) const
{
    auto it = rowByID_.find(id);
    return it == rowByID_.end() ? nullptr : it->second.data();
}

int OverviewPage::rowCount() const
{
    return int(rowByID_.size());
}

void OverviewPage::refresh()
{
    if (!ovra_)
        return;
    arrangement_->refresh();

    std::map<DisplayID, QPointer<DisplayRow>> kept;
    int index = 0;
    for (const OvraDisplay& display : ovra_->displays()) {
        QPointer<DisplayRow> row;
        if (auto it = rowByID_.find(display.id); it != rowByID_.end() && it->second) {
            row = it->second;
            rowByID_.erase(it);
        } else {
            row = new DisplayRow(*ovra_, displaysGroup_->box());
        }
        row->showDisplay(display);
        // In list order; inserting a widget that is already in the layout moves it.
        if (rows_->indexOf(row) != index) {
            rows_->removeWidget(row);
            rows_->insertWidget(index, row);
        }
        row->setVisible(true);
        kept[display.id] = row;
        ++index;
    }
    for (auto& [id, row] : rowByID_)
        if (row) {
            rows_->removeWidget(row);
            row->hide();
            row->deleteLater();
        }
    rowByID_ = std::move(kept);
}

} // namespace vantile::settings

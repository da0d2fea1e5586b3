/*
 * Shows one saved virtual screen and wires its controls. Connect or Disconnect and the reconnect
 * check box act on the shared OvraState directly, while forget is only signalled upward.
 * showProfile() fills the labels and stores the profile that every later press acts on. The state
 * is held through a QPointer, so each action first checks that it still exists.
 */
#include "settings/profile_block.h"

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

ProfileBlock::ProfileBlock(OvraState& ovra, QWidget* parent) : QWidget(parent), ovra_(&ovra)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto* row = new QHBoxLayout;
    auto* symbol = new ui::SymbolView(QStringLiteral("rectangle.on.rectangle"), this);
    symbol->setSymbolSize(16);
    symbol->setFixedSize(20, 20);
    row->addWidget(symbol);
    auto* text = new QVBoxLayout;
    text->setSpacing(2);
    name_ = plainLabel(QString(), this);
    text->addWidget(name_);
    size_ = plainLabel(QString(), this);
    size_->setFont(ui::textFont(ui::TextStyle::Caption));
    setSecondary(size_);
    text->addWidget(size_);
    row->addLayout(text);
    row->addStretch(1);
    connect_ = new QPushButton(this);
    row->addWidget(connect_);
    forget_ = new QToolButton(this);
    forget_->setIcon(ui::Symbols::icon(QStringLiteral("trash")));
    forget_->setAutoRaise(true);
    row->addWidget(forget_);
    column->addLayout(row);
    reconnect_ = new QCheckBox(tr("Reconnect when Vantile opens"), this);
    reconnect_->setFont(ui::textFont(ui::TextStyle::Caption));
    ui::setAccessibleRole(reconnect_, ui::ButtonRole::Switch);
    column->addWidget(reconnect_, 0, Qt::AlignLeft);

    connect(connect_, &QPushButton::clicked, this, &ProfileBlock::connectOrDisconnect);
    // Emits profile_ as last stored by showProfile(); the block removes nothing itself.
    connect(forget_, &QToolButton::clicked, this, [this] { emit forgetRequested(profile_); });
    connect(reconnect_, &QCheckBox::clicked, this, [this](bool on) {
        if (!ovra_)
            return;
        // A profile that is no longer saved changes nothing, but the views still redraw with
        // what is stored.
        ovra_->setVirtualReconnect(profile_, on);
    });
}

void ProfileBlock::showProfile(const VirtualProfile& profile)
{
    profile_ = profile;
    if (name_->text() != profile.name)
        name_->setText(profile.name);
    // Whole numbers in plain digits, never grouped.
    size_->setText(QString::number(profile.width) + QStringLiteral(" × ") + QString::number(profile.height)
                   + QStringLiteral(" · ") + (profile.hiDPI ? QStringLiteral("HiDPI") : QStringLiteral("1×")));
    // The name is user text, so the tool tip goes through plainToolTip and is shown literally
    // rather than read as markup.
    forget_->setToolTip(plainToolTip(tr("Forget ") + profile.name));
    forget_->setAccessibleName(tr("Forget ") + profile.name);
    if (reconnect_->isChecked() != profile.reconnectOnLaunch)
        reconnect_->setChecked(profile.reconnectOnLaunch);
    // The label follows whether the state now has a connected screen for this profile; with the
    // state gone it reads Connect.
    const bool live = ovra_ && ovra_->connectedVirtualID(profile).has_value();
    connect_->setText(live ? tr("Disconnect") : tr("Connect"));
}

void ProfileBlock::connectOrDisconnect()
{
    // Whether this connects or disconnects is decided by the state from the stored profile, not by
    // the button's current label.
    if (ovra_)
        ovra_->toggleVirtualConnection(profile_);
}

} // namespace vantile::settings

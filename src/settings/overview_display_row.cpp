/*
 * Shows one display as a row of symbol, name and current mode with a Configure button. The row is
 * built empty and filled by showDisplay, which the overview calls again at each refresh to update
 * it in place. Configure passes the display's key, as stored at the last showDisplay, to the state
 * as the settings target.
 */
#include "settings/overview_display_row.h"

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

OverviewDisplayRow::OverviewDisplayRow(OvraState& ovra, QWidget* parent) : QWidget(parent), ovra_(&ovra)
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
    // The state is held through a guarded pointer, so a click after the state is gone does
    // nothing.
    connect(configure_, &QPushButton::clicked, this, [this] {
        if (ovra_)
            ovra_->setSettingsTarget(key_);
    });
}

void OverviewDisplayRow::showDisplay(const OvraDisplay& display)
{
    key_ = display.key;
    symbol_->setSymbol(display.builtIn ? QStringLiteral("laptopcomputer") : QStringLiteral("display"));
    // Compared first so an unchanged name makes no setText call.
    if (name_->text() != display.name)
        name_->setText(display.name);
    // Read with the display it configures, as the row shows it beside the button.
    configure_->setAccessibleName(tr("Configure %1").arg(display.name));
    mode_->setVisible(display.current.has_value());
    if (display.current)
        mode_->setText(display.current->modeLabel());
}

} // namespace vantile::settings

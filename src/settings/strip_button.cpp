/*
 * Builds one button of the display selector strip: a symbol stacked over a single-line title, both
 * centred vertically in a fixed 73 px height. The constructor lays out the children once, and
 * setContent later fills them, sizes the button to its title and tints the symbol by selection.
 * title() and icon() only read back what setContent last set.
 */
#include "settings/strip_button.h"

#include "settings/settings_kit.h"
#include "ui/button_accessibility.h"
#include "ui/style.h"
#include "ui/symbol_view.h"

#include <QFontMetrics>
#include <QVBoxLayout>

#include <algorithm>

namespace vantile::settings {

StripButton::StripButton(QWidget* parent) : ui::ClickableRow(parent)
{
    // The button is checkable so that accessibility reports the selected state. nextCheckState
    // does nothing, so a click never changes that state; only setContent does.
    setCheckable(true);
    setFocusPolicy(Qt::TabFocus);
    ui::setAccessibleRole(this, ui::ButtonRole::Selector);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(4, 0, 4, 0);
    column->setSpacing(7);
    // The stretches above and below centre the symbol and title within the fixed height.
    column->addStretch(1);
    symbol_ = new ui::SymbolView(QString(), this);
    symbol_->setSymbolSize(30);
    symbol_->setFixedHeight(32);
    column->addWidget(symbol_);
    title_ = new ui::OneLineLabel(QString(), this);
    title_->setFont(ui::systemFont(11, QFont::DemiBold));
    title_->setElideMode(Qt::ElideMiddle);
    title_->setAlignment(Qt::AlignHCenter);
    column->addWidget(title_);
    column->addStretch(1);
    setFixedHeight(73);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void StripButton::setContent(const QString& title, const QString& icon, bool selected)
{
    // Width example: a title 50 px wide gives 60, which is raised to 72. A title 200 px wide gives
    // 210, which is cut to 140, and the label then elides the middle of the text.
    title_->setText(title);
    // The title's own width, padded 4 on each side, kept within 72 and 140.
    setFixedWidth(std::clamp(QFontMetrics(title_->font()).horizontalAdvance(title) + 8 + 2, 72, 140));
    symbol_->setSymbol(icon);
    symbol_->setTint(selected ? accentColor(palette()) : ui::labelColor(ui::Label::Secondary, palette()));
    setChecked(selected);
    setAccessibleName(title);
    // The fixed width may have changed, so the layout holding the strip is told to ask for the
    // size hint again.
    updateGeometry();
}

QString StripButton::title() const
{
    return title_->text();
}

QString StripButton::icon() const
{
    return symbol_->symbol();
}

} // namespace vantile::settings

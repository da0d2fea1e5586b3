#include "settings/page_button.h"

#include "settings/settings_kit.h"
#include "ui/button_accessibility.h"
#include "ui/style.h"
#include "ui/symbol_view.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

namespace vantile::settings {
namespace {

constexpr qreal kCornerRadius = 6;

} // namespace

PageButton::PageButton(PreferencePage page, QWidget* parent) : ui::ClickableRow(parent), page_(page)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 0, 12, 0);
    row->setSpacing(7);
    symbol_ = new ui::SymbolView(sidebarSymbol(page), this);
    symbol_->setSymbolSize(15);
    symbol_->setFixedSize(18, 18);
    row->addWidget(symbol_);
    title_ = new ui::OneLineLabel(rawValue(page), this);
    title_->setFont(ui::systemFont(13, QFont::Medium));
    row->addWidget(title_, 1);
    setFixedHeight(33);
    setAccessibleName(rawValue(page));
    // A page is chosen with the keyboard and assistive technology as with the pointer.
    setCheckable(true);
    setFocusPolicy(Qt::TabFocus);
    ui::setAccessibleRole(this, ui::ButtonRole::Selector);
    setSelected(false);
}

void PageButton::setSelected(bool on)
{
    setChecked(on);
    const QColor ink = on ? QColor(Qt::white) : ui::labelColor(ui::Label::Primary, palette());
    symbol_->setTint(ink);
    title_->setColor(ink);
    update();
}

QColor PageButton::focusRingColor() const
{
    // On the accent fill of the selected page the ring is drawn in the selected text's white.
    return isChecked() ? QColor(Qt::white) : ui::ClickableRow::focusRingColor();
}

void PageButton::paintBackground(QPainter& p)
{
    if (!isChecked())
        return;
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), kCornerRadius, kCornerRadius);
    p.fillPath(shape, accentColor(palette()));
}

} // namespace vantile::settings

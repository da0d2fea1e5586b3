/*
 * Builds a fixed-height row: a 12-pixel-wide mark, then a one-line title that takes the spare
 * width. set holds all shown state and the constructor calls it too, so a new row and an updated
 * row go through the same path. A press runs a copy of the action.
 */
#include "menu/item_row.h"

#include "ui/button_accessibility.h"
#include "ui/style.h"
#include "ui/symbol_view.h"
#include "ui/symbols.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

namespace vantile {

ItemRow::ItemRow(QString title, bool checked, QString symbol, std::function<void()> action, QWidget* parent)
    : ui::ClickableRow(parent)
{
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(kLeading, 0, 8, 0);
    row->setSpacing(6);
    mark_ = new ui::SymbolView(QString(), this);
    mark_->setFixedSize(12, kHeight);
    row->addWidget(mark_, 0, Qt::AlignVCenter);
    label_ = new ui::OneLineLabel(QString(), this);
    label_->setFont(ui::systemFont(12));
    // The ignored horizontal policy lets the label narrow below its text, so a long title does not
    // widen the row.
    label_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    row->addWidget(label_, 1, Qt::AlignVCenter);
    connect(this, &QAbstractButton::clicked, this, [this] {
        // A copy: the action may rebuild this row.
        const std::function<void()> act = action_;
        if (act)
            act();
    });
    // set comes after label_ and mark_ exist, since it writes into both.
    ui::setAccessibleRole(this, ui::ButtonRole::Choice);
    set(std::move(title), checked, std::move(symbol), std::move(action));
}

QString ItemRow::shownSymbol() const
{
    // Checked wins over the symbol; an empty symbol falls back to "circle".
    if (checked_)
        return QStringLiteral("checkmark");
    return symbol_.isEmpty() ? QStringLiteral("circle") : symbol_;
}

void ItemRow::set(const QString& title, bool checked, const QString& symbol, std::function<void()> action)
{
    title_ = title;
    checked_ = checked;
    symbol_ = symbol;
    action_ = std::move(action);
    label_->setText(title_);
    setAccessibleName(title_);
    ui::setMarked(this, checked_);
    mark_->setSymbol(shownSymbol());
    // The plain dot is drawn small.
    mark_->setSymbolSize(checked_ || !symbol_.isEmpty() ? 11 : 4);
}

} // namespace vantile

/*
 * A 25-pixel menu row: an icon on a 20×20 circle badge, a 13-point title taking the spare width,
 * and an optional chevron. The setters update the views in place. The rounded background is
 * painted only while the pointer is over the row.
 */
#include "menu/menu_rows.h"

#include "ui/style.h"
#include "ui/symbol_view.h"
#include "ui/symbols.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

namespace vantile {

namespace {
// A symbol drawn at a font size fills about that many pixels.
constexpr int kRowIconSize = 11;
// The chevron's view is 2 pixels larger than its symbol, 11×11.
constexpr int kCaption2SymbolSize = 9;
} // namespace

MenuAction::MenuAction(QString title, QString icon, QString chevron, std::function<void()> action, QWidget* parent)
    : ui::ClickableRow(parent)
    , title_(std::move(title))
    , icon_(std::move(icon))
    , chevron_(std::move(chevron))
    , action_(std::move(action))
{
    setFixedHeight(25);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(title_);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 0, 8, 0);
    row->setSpacing(8);

    badge_ = new ui::SymbolView(icon_, this);
    badge_->setFixedSize(20, 20);
    badge_->setSymbolSize(kRowIconSize);
    badge_->setCircle(ui::labelColor(ui::Label::Quaternary, palette()));
    row->addWidget(badge_, 0, Qt::AlignVCenter);

    label_ = new ui::OneLineLabel(title_, this);
    label_->setFont(ui::systemFont(13));
    label_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    row->addWidget(label_, 1, Qt::AlignVCenter);
    row->addSpacing(1);

    // The chevron view exists only when a chevron was given at construction.
    if (!chevron_.isEmpty()) {
        chevronView_ = new ui::SymbolView(chevron_, this);
        chevronView_->setSymbolSize(kCaption2SymbolSize);
        chevronView_->setFixedSize(kCaption2SymbolSize + 2, kCaption2SymbolSize + 2);
        chevronView_->setTint(ui::labelColor(ui::Label::Secondary, palette()));
        row->addWidget(chevronView_, 0, Qt::AlignVCenter);
    }

    connect(this, &QAbstractButton::clicked, this, [this] {
        // A copy: the action may replace it.
        const std::function<void()> act = action_;
        if (act)
            act();
    });
}

void MenuAction::setTitle(const QString& title)
{
    // An unchanged title returns early, skipping the label and accessibility updates.
    if (title_ == title)
        return;
    title_ = title;
    label_->setText(title_);
    setAccessibleName(title_);
}

void MenuAction::setIcon(const QString& icon)
{
    // No equality check: the symbol is always set again.
    icon_ = icon;
    badge_->setSymbol(icon);
}

void MenuAction::setChevron(const QString& chevron)
{
    // Without a view the new chevron is not stored either, so chevron() keeps the value from
    // construction.
    if (!chevronView_)
        return;
    chevron_ = chevron;
    chevronView_->setSymbol(chevron);
}

void MenuAction::paintBackground(QPainter& painter)
{
    // Not hovered: nothing is painted.
    if (!hovered())
        return;
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 5, 5);
    // 5-pixel rounded corners, filled with the primary color at 0.1.
    painter.fillPath(path, ui::primaryColor(0.1, palette()));
}

} // namespace vantile

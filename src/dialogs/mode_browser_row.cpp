/*
 * One list row for a mode: a mark symbol, the size, a HiDPI tag for HiDPI modes, the rate and a
 * favourite star whose click calls the callback given at construction. The browser calls
 * setCurrent, setFavorite and setSelected after each render, each setter repaints only when its
 * value changes, and paint recolours every part from the palette according to the selected,
 * current and favourite flags.
 */
#include "dialogs/mode_browser_row.h"

#include "dialogs/mode_browser.h"
#include "ui/button_accessibility.h"
#include "ui/style.h"
#include "ui/symbol_view.h"
#include "ui/symbols.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

namespace vantile {

ModeBrowserRow::ModeBrowserRow(const OvraMode& mode, std::function<void()> star, QWidget* parent)
    : QWidget(parent), star_(std::move(star))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(6, 2, 6, 2);
    row->setSpacing(9);
    mark_ = new ui::SymbolView(QStringLiteral("circle"), this);
    mark_->setSymbolSize(14);
    mark_->setFixedSize(16, 16);
    row->addWidget(mark_);
    size_ = new QLabel(QString::number(mode.width) + QStringLiteral(" × ") + QString::number(mode.height), this);
    size_->setFont(ui::systemFont(13, QFont::Medium));
    row->addWidget(size_);
    // hidpi_ stays null for other modes, and paint skips it then.
    if (mode.isHiDPI()) {
        hidpi_ = new QLabel(ModeBrowser::tr("HiDPI"), this);
        hidpi_->setFont(ui::textFont(ui::TextStyle::Caption));
        row->addWidget(hidpi_);
    }
    row->addStretch(1);
    rate_ = new QLabel(mode.rateLabel(), this);
    rate_->setFont(ui::monospacedDigitFont(13));
    row->addWidget(rate_);
    starButton_ = new QToolButton(this);
    starButton_->setAutoRaise(true);
    starButton_->setToolTip(ModeBrowser::tr("Toggle favorite for %1").arg(mode.modeLabel()));
    starButton_->setAccessibleName(starButton_->toolTip());
    // A switch to the keyboard and a screen reader, on while the mode is a favourite.
    starButton_->setFocusPolicy(Qt::TabFocus);
    ui::setAccessibleRole(starButton_, ui::ButtonRole::Switch);
    QObject::connect(starButton_, &QToolButton::clicked, this, [this] {
        if (star_)
            star_();
    });
    row->addWidget(starButton_);
    // The first paint draws the star and sets starDrawn_.
    paint();
}

void ModeBrowserRow::setCurrent(bool current)
{
    if (current == current_)
        return;
    current_ = current;
    paint();
}

void ModeBrowserRow::setFavorite(bool favorite)
{
    // starDrawn_ lets the first call paint even when the value equals the default false.
    if (favorite == favorite_ && starDrawn_)
        return;
    favorite_ = favorite;
    paint();
}

void ModeBrowserRow::setSelected(bool selected)
{
    if (selected == selected_)
        return;
    selected_ = selected;
    paint();
}

void ModeBrowserRow::paint()
{
    // Colours come from the parent's palette when there is a parent, so a selected row switches to
    // the highlighted-text colour.
    const QPalette& base = parentWidget() ? parentWidget()->palette() : palette();
    const QColor text = base.color(selected_ ? QPalette::HighlightedText : QPalette::Text);
    QColor secondary = text;
    // Secondary is the text colour at the secondary label opacity, used for the HiDPI tag and for
    // the plain circle of a row that is not current.
    secondary.setAlphaF(float(ui::labelOpacity(ui::Label::Secondary)));
    for (QLabel* label : {size_, rate_}) {
        // Inside a list the labels draw in the text role, elsewhere in the window's.
        QPalette p = label->palette();
        p.setColor(QPalette::WindowText, text);
        p.setColor(QPalette::Text, text);
        label->setPalette(p);
    }
    if (hidpi_) {
        QPalette p = hidpi_->palette();
        p.setColor(QPalette::WindowText, secondary);
        p.setColor(QPalette::Text, secondary);
        hidpi_->setPalette(p);
    }
    mark_->setSymbol(current_ ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("circle"));
    // On a selected row the current mark takes the text colour instead of the highlight colour,
    // which it would share with the row's background.
    mark_->setTint(current_ ? (selected_ ? text : base.color(QPalette::Highlight)) : secondary);
    if (starButton_) {
        starButton_->setIcon(ui::Symbols::icon(favorite_ ? QStringLiteral("star.fill") : QStringLiteral("star"), text));
        // The symbol property and the marked state carry the star's on or off state besides the
        // icon itself.
        starButton_->setProperty("symbol", favorite_ ? QStringLiteral("star.fill") : QStringLiteral("star"));
        ui::setMarked(starButton_, favorite_);
        starDrawn_ = true;
    }
}

} // namespace vantile

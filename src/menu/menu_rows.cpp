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
constexpr int kCaption2SymbolSize = 9;
constexpr int kFooterSymbolSize = 11;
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
    if (title_ == title)
        return;
    title_ = title;
    label_->setText(title_);
    setAccessibleName(title_);
}

void MenuAction::setIcon(const QString& icon)
{
    icon_ = icon;
    badge_->setSymbol(icon);
}

void MenuAction::setChevron(const QString& chevron)
{
    if (!chevronView_)
        return;
    chevron_ = chevron;
    chevronView_->setSymbol(chevron);
}

void MenuAction::paintBackground(QPainter& painter)
{
    if (!hovered())
        return;
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 5, 5);
    painter.fillPath(path, ui::primaryColor(0.1, palette()));
}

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
    label_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    row->addWidget(label_, 1, Qt::AlignVCenter);
    connect(this, &QAbstractButton::clicked, this, [this] {
        // A copy: the action may rebuild this row.
        const std::function<void()> act = action_;
        if (act)
            act();
    });
    set(std::move(title), checked, std::move(symbol), std::move(action));
}

QString ItemRow::shownSymbol() const
{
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
    mark_->setSymbol(shownSymbol());
    // The plain dot is drawn small.
    mark_->setSymbolSize(checked_ || !symbol_.isEmpty() ? 11 : 4);
}

FooterButton::FooterButton(QString title, QString symbol, std::function<void()> action, QWidget* parent)
    : QAbstractButton(parent), symbol_(std::move(symbol)), action_(std::move(action))
{
    setToolTip(title);
    setAccessibleName(title);
    setFixedSize(19, 19);
    setFocusPolicy(Qt::NoFocus);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (action_)
            action_();
    });
}

QSize FooterButton::sizeHint() const
{
    return {19, 19};
}

void FooterButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(ui::labelColor(ui::Label::Quaternary, palette()));
    p.drawEllipse(QRectF(rect()));
    const QPixmap pm = ui::Symbols::pixmap(symbol_, QSize(kFooterSymbolSize, kFooterSymbolSize),
                                           ui::labelColor(ui::Label::Primary, palette()), devicePixelRatioF());
    p.drawPixmap(QPointF((width() - kFooterSymbolSize) / 2.0, (height() - kFooterSymbolSize) / 2.0), pm);
}

} // namespace vantile

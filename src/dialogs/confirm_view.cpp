/*
 * Builds the confirmation content: a heading, a countdown line rendered again whenever the state's
 * countdown changes, and Revert and Keep buttons that call finishPreview with false or true.
 * Escape clicks Revert, and Return or Enter click Keep through shortcuts, so keyboard and mouse
 * take the same path. The state is held through a QPointer, so each use first checks that it still
 * exists.
 */
#include "dialogs/confirm_view.h"

#include "state/ovra_state.h"
#include "ui/style.h"
#include "ui/symbol_view.h"

#include <QAccessibleWidget>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

namespace vantile {

namespace {

// The confirmation is an alert to assistive technology: read out when it comes up.
QAccessibleInterface* confirmationAlert(const QString&, QObject* object)
{
    // Only ConfirmView objects get the alert role; null leaves every other object to Qt's default
    // accessibility.
    if (auto* view = qobject_cast<ConfirmView*>(object))
        return new QAccessibleWidget(view, QAccessible::AlertMessage);
    return nullptr;
}

} // namespace

ConfirmView::ConfirmView(OvraState& ovra, QWidget* parent) : QWidget(parent), ovra_(&ovra)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(18, 18, 18, 18);
    column->setSpacing(13);

    auto* heading = new QHBoxLayout;
    heading->setSpacing(6);
    auto* symbol = new ui::SymbolView(QStringLiteral("display"), this);
    symbol->setSymbolSize(14);
    symbol->setFixedSize(16, 16);
    heading->addWidget(symbol);
    auto* title = new QLabel(tr("Keep this display configuration?"), this);
    title->setFont(ui::textFont(ui::TextStyle::Headline));
    heading->addWidget(title, 1);
    column->addLayout(heading);

    countdown_ = new QLabel(this);
    countdown_->setFont(ui::systemFont(13));
    countdown_->setWordWrap(true);
    column->addWidget(countdown_);

    auto* row = new QHBoxLayout;
    row->addStretch(1);
    revert_ = new QPushButton(tr("Revert"), this);
    keep_ = new QPushButton(tr("Keep"), this);
    // Keep is also the button drawn as the default.
    keep_->setDefault(true);
    row->addWidget(revert_);
    row->addWidget(keep_);
    column->addLayout(row);

    // The view calls the state unconditionally; the state knows whether a preview is open.
    connect(revert_, &QPushButton::clicked, this, [this] {
        if (ovra_)
            ovra_->finishPreview(false);
    });
    connect(keep_, &QPushButton::clicked, this, [this] {
        if (ovra_)
            ovra_->finishPreview(true);
    });
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, revert_, &QPushButton::click);
    for (auto key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto* shortcut = new QShortcut(QKeySequence(key), this);
        connect(shortcut, &QShortcut::activated, keep_, &QPushButton::click);
    }

    // Installed once, with the first confirmation.
    static const bool alert = (QAccessible::installFactory(confirmationAlert), true);
    (void)alert;
    // The heading text becomes the accessible name, which is what the alert reads out.
    setAccessibleName(title->text());

    // Connected before the first render, so no countdown change is missed.
    connect(&ovra, &OvraState::countdownChanged, this, &ConfirmView::render);
    render();
}

QString ConfirmView::countdownText(std::optional<int> countdown)
{
    // An absent, zero or negative countdown shows the instruction instead; e.g. 5 gives the line
    // saying the previous configuration returns in 5 seconds.
    if (countdown && *countdown >= 1)
        return tr("Your previous configuration returns in %1 seconds.").arg(*countdown);
    return tr("Restore the previous configuration or keep the current one.");
}

void ConfirmView::render()
{
    // A state that no longer exists counts as no countdown.
    const std::optional<int> seconds = ovra_ ? ovra_->countdown() : std::nullopt;
    countdown_->setText(countdownText(seconds));
    // Digits of equal width keep the line from shifting as the seconds tick; without a countdown
    // the plain font returns.
    countdown_->setFont(seconds && *seconds >= 1 ? ui::monospacedDigitFont(13) : ui::systemFont(13));
}

} // namespace vantile

/*
 * Builds a question dialog with a bold title, an optional message, and Cancel followed by a
 * default action button. ask creates the dialog, ties its finished signal to the caller's
 * callbacks and opens it window-modal without blocking. The dialog deletes itself once it is
 * closed, so the pointer that ask returns is only good until then.
 */
#include "ui/alert.h"

#include "ui/style.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace vantile::ui {

Alert::Alert(QWidget* parent, const QString& title, const QString& message, const QString& actionTitle)
    : QDialog(parent)
{
    setWindowTitle(title);
    // Every close deletes the dialog, whether by a button or Escape; the labels and buttons go
    // with it as its children.
    setAttribute(Qt::WA_DeleteOnClose);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 16);
    column->setSpacing(8);

    // Titles and messages may carry a display's name: always plain text.
    auto* heading = new QLabel(title, this);
    heading->setTextFormat(Qt::PlainText);
    heading->setFont(textFont(TextStyle::Headline));
    heading->setWordWrap(true);
    column->addWidget(heading);
    if (!message.isEmpty()) {
        auto* text = new QLabel(message, this);
        text->setTextFormat(Qt::PlainText);
        text->setFont(systemFont(11));
        text->setWordWrap(true);
        column->addWidget(text);
    }
    column->addSpacing(8);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    cancel_ = new QPushButton(tr("Cancel"), this);
    action_ = new QPushButton(actionTitle, this);
    // As the default button, Return presses the action rather than Cancel.
    action_->setDefault(true);
    buttons->addWidget(cancel_);
    buttons->addWidget(action_);
    column->addLayout(buttons);

    // Escape rejects the dialog, which is the same as Cancel.
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    connect(action_, &QPushButton::clicked, this, &QDialog::accept);
    setMinimumWidth(300);
}

Alert* Alert::ask(QWidget* parent, const QString& title, const QString& message, const QString& actionTitle,
                  std::function<void()> onAction, std::function<void()> onDismiss)
{
    auto* alert = new Alert(parent, title, message, actionTitle);
    // The alert is both sender and context, so the connection ends with it. Example: Accept runs
    // onAction, then onDismiss; Cancel or Escape gives Rejected, so only onDismiss runs.
    connect(alert, &QDialog::finished, alert, [onAction = std::move(onAction), onDismiss = std::move(onDismiss)](int result) {
        if (result == QDialog::Accepted && onAction)
            onAction();
        if (onDismiss)
            onDismiss();
    });
    // open() returns at once, and the answer comes later through finished.
    alert->open();
    return alert;
}

} // namespace vantile::ui

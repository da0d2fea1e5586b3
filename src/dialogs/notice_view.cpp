/*
 * Lays out a notice: the message sits above a right-aligned OK button, between two equal
 * stretches, so the pair stays vertically centred in a taller window. OK, and Return or Enter
 * through shortcuts that click it, run the ok callback given at construction.
 */
#include "dialogs/notice_view.h"

#include "ui/style.h"

#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

namespace vantile {

NoticeView::NoticeView(const QString& message, std::function<void()> ok, QWidget* parent)
    : QWidget(parent), action_(std::move(ok))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(18, 18, 18, 18);
    column->setSpacing(12);
    // The content sits in the middle of a window taller than it needs.
    column->addStretch(1);

    message_ = new QLabel(message, this);
    message_->setFont(ui::systemFont(13));
    message_->setWordWrap(true);
    // Plain text, so the message is shown literally and never read as markup.
    message_->setTextFormat(Qt::PlainText);
    message_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    column->addWidget(message_);

    auto* row = new QHBoxLayout;
    row->addStretch(1);
    ok_ = new QPushButton(tr("OK"), this);
    ok_->setDefault(true);
    row->addWidget(ok_);
    column->addLayout(row);
    column->addStretch(1);

    // An empty callback makes OK do nothing.
    connect(ok_, &QPushButton::clicked, this, [this] {
        if (action_)
            action_();
    });
    for (auto key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto* shortcut = new QShortcut(QKeySequence(key), this);
        connect(shortcut, &QShortcut::activated, ok_, &QPushButton::click);
    }
}

} // namespace vantile

#pragma once

#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;

namespace vantile {

// The notice window's content: the message, wrapped and never cut, and "OK", which Return
// presses too.
class NoticeView final : public QWidget {
    Q_OBJECT

public:
    NoticeView(const QString& message, std::function<void()> ok, QWidget* parent = nullptr);

    QLabel* messageLabel() const { return message_; }
    QPushButton* okButton() const { return ok_; }

private:
    QLabel* message_ = nullptr;
    QPushButton* ok_ = nullptr;
    std::function<void()> action_;
};

} // namespace vantile

#pragma once

#include <QDialog>
#include <QString>

#include <functional>

class QPushButton;

namespace vantile::ui {

// A question to the user before an action: a title, a message, "Cancel" first and one action
// button. It never blocks: the answer arrives through the callbacks, and the alert deletes
// itself once it is closed.
class Alert final : public QDialog {
    Q_OBJECT

public:
    // onAction runs when the action button is pressed; onDismiss runs after every close,
    // whatever closed it (also after the action).
    static Alert* ask(QWidget* parent, const QString& title, const QString& message, const QString& actionTitle,
                      std::function<void()> onAction, std::function<void()> onDismiss = {});

    QPushButton* cancelButton() const { return cancel_; }
    QPushButton* actionButton() const { return action_; }

private:
    Alert(QWidget* parent, const QString& title, const QString& message, const QString& actionTitle);

    QPushButton* cancel_ = nullptr;
    QPushButton* action_ = nullptr;
};

} // namespace vantile::ui

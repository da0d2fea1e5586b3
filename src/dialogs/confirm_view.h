#pragma once

#include <QPointer>
#include <QWidget>

class QLabel;
class QPushButton;

namespace vantile {

class OvraState;

// The confirmation window's content: reports the countdown of the open preview and hands the
// user's decision to the state. Escape reverts, Return keeps; the view never closes its window.
class ConfirmView final : public QWidget {
    Q_OBJECT

public:
    explicit ConfirmView(OvraState& ovra, QWidget* parent = nullptr);

    // The line under the heading for a countdown value.
    static QString countdownText(std::optional<int> countdown);

    QLabel* countdownLabel() const { return countdown_; }
    QPushButton* revertButton() const { return revert_; }
    QPushButton* keepButton() const { return keep_; }

private:
    void render();

    QPointer<OvraState> ovra_;
    QLabel* countdown_ = nullptr;
    QPushButton* revert_ = nullptr;
    QPushButton* keep_ = nullptr;
};

} // namespace vantile

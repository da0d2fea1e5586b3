#pragma once

#include <QAbstractButton>
#include <QString>

#include <functional>

namespace vantile {

// The small round icon button of the panel's footer; its title is only its tool tip and its
// accessible name.
class FooterButton final : public QAbstractButton {
    Q_OBJECT

public:
    FooterButton(QString title, QString symbol, std::function<void()> action, QWidget* parent = nullptr);

    QString symbol() const { return symbol_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString symbol_;
    std::function<void()> action_;
};

} // namespace vantile

#pragma once

#include <QAbstractButton>

namespace vantile {

// A small on-off switch. Its text is never drawn: it is the accessible name only.
class MiniSwitch final : public QAbstractButton {
    Q_OBJECT

public:
    explicit MiniSwitch(QWidget* parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace vantile

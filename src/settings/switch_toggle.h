#pragma once

#include <QAbstractButton>
#include <QString>

namespace vantile::settings {

// A small switch with its caption, for the sidebar's "Show details".
class SwitchToggle final : public QAbstractButton {
    Q_OBJECT

public:
    explicit SwitchToggle(const QString& text, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
};

} // namespace vantile::settings

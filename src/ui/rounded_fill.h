#pragma once

#include <QWidget>

class QLabel;

namespace vantile::ui {

// A plain area behind other widgets: a rounded rectangle of the label colour at `opacity`.
class RoundedFill final : public QWidget {
public:
    RoundedFill(QWidget* parent, qreal opacity, qreal radius = 6);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    qreal opacity_;
    qreal radius_;
};

// A page that says only one thing, centred (a window whose display went away).
QLabel* messagePage(const QString& text, QWidget* parent);

} // namespace vantile::ui

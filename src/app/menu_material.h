#pragma once

#include <QWidget>

class QPaintEvent;

namespace vantile {

// The popover material behind the panel's content: the window colour, slightly see-through,
// with a hairline edge, rounded as the viewport is.
class MenuMaterial final : public QWidget {
public:
    explicit MenuMaterial(QWidget* parent) : QWidget(parent) { }

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace vantile

#pragma once

#include <QWidget>

class QPaintEvent;

namespace vantile::settings {

// A hairline that separates parts of a page, one pixel across the given orientation.
class DividerLine final : public QWidget {
public:
    DividerLine(Qt::Orientation orientation, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Qt::Orientation orientation_;
};

} // namespace vantile::settings

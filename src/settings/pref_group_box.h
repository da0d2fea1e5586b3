#pragma once

#include <QWidget>

class QPaintEvent;

namespace vantile::settings {

// The box of a PrefGroup: softly filled and outlined, with rounded corners.
class PrefGroupBox final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace vantile::settings

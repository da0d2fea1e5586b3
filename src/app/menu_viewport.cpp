#include "app/menu_viewport.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace vantile {
namespace {

// The popover material: the window colour, slightly see-through, with a hairline edge.
class Material final : public QWidget {
public:
    explicit Material(QWidget* parent) : QWidget(parent) { }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor fill = palette().color(QPalette::Window);
        fill.setAlphaF(0.96f);
        QColor edge = palette().color(QPalette::WindowText);
        edge.setAlphaF(0.18f);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), MenuViewport::kCornerRadius,
                            MenuViewport::kCornerRadius);
        p.fillPath(path, fill);
        p.setPen(QPen(edge, 1));
        p.drawPath(path);
    }
};

} // namespace

MenuViewport::MenuViewport(QSize size, QWidget* content)
{
    material_ = new Material(this);
    material_->setGeometry(0, 0, size.width(), size.height());
    host_ = new QWidget(this);
    if (content) {
        auto* fill = new QVBoxLayout(host_);
        fill->setContentsMargins(0, 0, 0, 0);
        fill->addWidget(content);
    }
    // The material first, the content above it.
    host_->raise();
    resize(size);
    material_->setGeometry(0, 0, size.width(), size.height());
    host_->setGeometry(0, 0, size.width(), size.height());
}

void MenuViewport::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    material_->setGeometry(rect());
    host_->setGeometry(rect());
}

} // namespace vantile

/*
 * Stacks the painted background under a host widget that lays the content out edge to edge, and
 * keeps both layers the size of the viewport.
 */
#include "app/menu_viewport.h"

#include "app/menu_material.h"

#include <QVBoxLayout>

namespace vantile {

MenuViewport::MenuViewport(QSize size, QWidget* content)
{
    material_ = new MenuMaterial(this);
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
    // Both layers follow every resize, so the background never lags behind the content.
    material_->setGeometry(rect());
    host_->setGeometry(rect());
}

} // namespace vantile

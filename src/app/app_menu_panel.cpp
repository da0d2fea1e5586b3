#include "app/app_menu_panel.h"

#include <QCloseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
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

QRegion roundedRegion(const QRect& r, int radius)
{
    QPainterPath path;
    path.addRoundedRect(QRectF(r), radius, radius);
    return QRegion(path.toFillPolygon().toPolygon());
}

} // namespace

AppMenuPanel::AppMenuPanel(QSize contentSize)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setWindowTitle(QStringLiteral("Vantile Menu"));
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_MacAlwaysShowToolWindow);
    setAttribute(Qt::WA_QuitOnClose, false);
    setFocusPolicy(Qt::StrongFocus);
    resize(contentSize);
}

void AppMenuPanel::setFrame(const QRect& frame)
{
    setGeometry(frame);
    if (fitContent)
        fitContent(frame.size());
}

void AppMenuPanel::resizeEvent(QResizeEvent* event)
{
    // Without a compositor the see-through corners would show black: cut them off.
    setMask(roundedRegion(rect(), MenuViewport::kCornerRadius));
    QWidget::resizeEvent(event);
}

void AppMenuPanel::closeEvent(QCloseEvent* event)
{
    // The panel is only ever hidden.
    event->ignore();
    hide();
}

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

/*
 * Builds the frameless, always-on-top tool window the menu lives in. setFrame places it and passes
 * the new size on through fitContent, and every resize recuts the window mask to the rounded
 * outline. A close request is turned into hiding, so the panel object and its content survive.
 */
#include "app/app_menu_panel.h"

#include <QCloseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QVBoxLayout>

namespace vantile {
namespace {

// A QRegion holds whole pixels, not curves, so the rounded rectangle is flattened to a filled
// polygon first.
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

} // namespace vantile

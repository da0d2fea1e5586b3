/*
 * Wraps one top-level black QWidget as a dimming overlay, which the platform layer moves, fades,
 * shows, raises and closes. The window is held through a QPointer, so each method does nothing
 * once close has run or the widget is gone.
 */
#include "app/desktop/desktop_dimming_overlay.h"

#include "app/qt_rect.h"

#include <QPalette>

namespace vantile {

DesktopDimmingOverlay::DesktopDimmingOverlay(const platform::Rect& frame)
{
    const Qt::WindowFlags flags = Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint
        | Qt::WindowDoesNotAcceptFocus | Qt::WindowTransparentForInput | Qt::X11BypassWindowManagerHint | Qt::Tool;
    window_ = new QWidget(nullptr, flags);
    window_->setWindowTitle(QStringLiteral("Vantile Dimming"));
    window_->setAttribute(Qt::WA_ShowWithoutActivating);
    window_->setAttribute(Qt::WA_TransparentForMouseEvents);
    window_->setAttribute(Qt::WA_X11DoNotAcceptFocus);
    window_->setFocusPolicy(Qt::NoFocus);
    QPalette palette = window_->palette();
    palette.setColor(QPalette::Window, Qt::black);
    window_->setPalette(palette);
    window_->setAutoFillBackground(true);
    window_->setGeometry(toQRect(frame));
}

DesktopDimmingOverlay::~DesktopDimmingOverlay()
{
    // Closing here hides the window and schedules its deletion, so dropping the overlay also takes
    // it off the screen.
    close();
}

void DesktopDimmingOverlay::setFrame(const platform::Rect& frame, bool redisplay)
{
    if (!window_)
        return;
    window_->setGeometry(toQRect(frame));
    if (redisplay)
        window_->update();
}

void DesktopDimmingOverlay::setOpacity(double opacity)
{
    if (window_)
        window_->setWindowOpacity(opacity);
}

void DesktopDimmingOverlay::orderFront()
{
    if (!window_)
        return;
    if (!window_->isVisible())
        window_->show();
    window_->raise();
}

void DesktopDimmingOverlay::close()
{
    if (!window_)
        return;
    window_->hide();
    // deleteLater defers the deletion to the event loop; clearing window_ turns every later call
    // into a no-op.
    window_->deleteLater();
    window_ = nullptr;
}

} // namespace vantile

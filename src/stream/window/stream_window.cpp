/*
 * Builds the top-level stream window with its canvas filling it. It closes on Escape or Ctrl+W and
 * calls onClose once as it closes. For picture in picture with a ratio set, it waits for a resize
 * to rest kSettleMs before resizing to the shape settledContentSize gives.
 */
#include "stream/window/stream_window.h"

#include "stream/window/stream_canvas.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QVBoxLayout>

#include <cmath>

namespace vantile {

StreamWindow::StreamWindow(bool fullScreen)
    : QWidget(nullptr,
              fullScreen ? Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::NoDropShadowWindowHint
                         : Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                             | Qt::WindowMaximizeButtonHint | Qt::WindowStaysOnTopHint)
    , fullScreen_(fullScreen)
{
    // Qt deletes the window after it closes, which turns StreamWindowSurface's QPointer null.
    setAttribute(Qt::WA_DeleteOnClose);
    setAutoFillBackground(true);
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
    canvas_ = new StreamCanvas(fullScreen, this);
    auto* fill = new QVBoxLayout(this);
    fill->setContentsMargins(0, 0, 0, 0);
    fill->addWidget(canvas_);
    // Single shot, restarted by each resizeEvent, so settle runs once, kSettleMs after the last
    // resize.
    settleTimer_.setSingleShot(true);
    settleTimer_.setInterval(kSettleMs);
    connect(&settleTimer_, &QTimer::timeout, this, &StreamWindow::settle);
}

// Example: Ctrl+W, and Ctrl+W from the keypad, close the window; Ctrl+Shift+W and plain W do not.
bool StreamWindow::closesWindow(int key, Qt::KeyboardModifiers modifiers)
{
    if (key == Qt::Key_Escape)
        return true;
    // Control stands for the other platform's Command; any further modifier keeps the window.
    return key == Qt::Key_W && (modifiers & ~Qt::KeypadModifier) == Qt::ControlModifier;
}

void StreamWindow::keyPressEvent(QKeyEvent* event)
{
    if (closesWindow(event->key(), event->modifiers())) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void StreamWindow::closeEvent(QCloseEvent* event)
{
    settleTimer_.stop();
    if (onClose) {
        // onClose is emptied before the call, so a close during the handler, or any later close,
        // does not call it again.
        const auto notify = std::exchange(onClose, nullptr);
        notify();
    }
    event->accept();
}

void StreamWindow::setAspectConstraint(const AspectConstraint& constraint)
{
    constraint_ = constraint;
    // Minimums are rounded up so the window is never allowed below the constraint's minimum.
    setMinimumSize(int(std::ceil(constraint.minimum.width)), int(std::ceil(constraint.minimum.height)));
    setSizeIncrement(1, 1);
}

void StreamWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The desktop has no shape constraint for windows: the shape comes back once a resize rests.
    if (!fullScreen_ && constraint_.ratio)
        settleTimer_.start();
}

void StreamWindow::settle()
{
    const StreamSize now{double(width()), double(height())};
    const StreamSize settled = settledContentSize(now, constraint_);
    // A resize re-enters resizeEvent and restarts the timer. The 1-pixel threshold ends that cycle
    // once the size is within a pixel of the settled one.
    if (std::abs(settled.width - now.width) >= 1 || std::abs(settled.height - now.height) >= 1)
        resize(int(settled.width), int(settled.height));
}

} // namespace vantile

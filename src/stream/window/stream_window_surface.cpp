/*
 * Forwards each StreamSurface call to a StreamWindow and its canvas through a QPointer. Once Qt
 * deletes the closed window, every call finds null and does nothing or returns a default. Handlers
 * go into the window's onClose and the canvas's onWindowAspectChange. hasHandlers reports whether
 * setHandlers last took effect without a clearHandlers since.
 */
#include "stream/window/stream_window.h"

#include "stream/window/stream_canvas.h"

#include <algorithm>
#include <cmath>

namespace vantile {

StreamWindowSurface::StreamWindowSurface(StreamWindow* window) : window_(window) { }

// A visible window is left alone; closing it deletes it through its delete-on-close attribute.
StreamWindowSurface::~StreamWindowSurface()
{
    // A window that was never shown or closed goes with its surface.
    if (window_ && !window_->isVisible())
        window_->deleteLater();
}

void StreamWindowSurface::setTitle(const QString& title)
{
    if (window_)
        window_->setWindowTitle(title);
}

Rect StreamWindowSurface::frame()
{
    if (!window_)
        return {};
    // A visible window reports its outer frame including decoration; a hidden one reports its
    // content geometry.
    const QRect f = window_->isVisible() ? window_->frameGeometry() : window_->geometry();
    return {double(f.x()), double(f.y()), double(f.width()), double(f.height())};
}

StreamSize StreamWindowSurface::contentSize()
{
    if (!window_)
        return {};
    return {double(window_->width()), double(window_->height())};
}

void StreamWindowSurface::setFrame(const Rect& frame)
{
    if (!window_)
        return;
    // The decoration the window system adds around the content, if any.
    const QRect outer = window_->isVisible() ? window_->frameGeometry() : window_->geometry();
    // Example: a requested 800x600 frame with 0x28 of decoration resizes the content to 800x572,
    // never below 1 pixel.
    const int extraWidth = outer.width() - window_->width();
    const int extraHeight = outer.height() - window_->height();
    window_->move(int(std::lround(frame.x)), int(std::lround(frame.y)));
    window_->resize(std::max(1, int(std::lround(frame.width)) - extraWidth), std::max(1, int(std::lround(frame.height)) - extraHeight));
}

void StreamWindowSurface::setContentSize(StreamSize size)
{
    if (window_)
        window_->resize(int(std::lround(size.width)), int(std::lround(size.height)));
}

void StreamWindowSurface::setAspectConstraint(const AspectConstraint& constraint)
{
    if (window_)
        window_->setAspectConstraint(constraint);
}

void StreamWindowSurface::orderFront()
{
    if (!window_)
        return;
    // Shows a hidden window first, since raising and activating need it on screen.
    window_->show();
    window_->raise();
    window_->activateWindow();
}

void StreamWindowSurface::close()
{
    if (window_)
        window_->close();
}

bool StreamWindowSurface::locksWindowAspect()
{
    // Without a window, these defaults match a new canvas: aspect locked and no turns.
    return window_ ? window_->canvas()->locksWindowAspect() : true;
}

int StreamWindowSurface::clockwiseTurns()
{
    return window_ ? window_->canvas()->framing().clockwiseTurns : 0;
}

void StreamWindowSurface::showFrame(const platform::FrameRef& frame)
{
    if (window_)
        window_->canvas()->showFrame(frame);
}

void StreamWindowSurface::clearPicture()
{
    if (window_)
        window_->canvas()->clearPicture();
}

void StreamWindowSurface::setStatus(const QString& text, bool visible)
{
    if (window_)
        window_->canvas()->setStatus(text, visible);
}

void StreamWindowSurface::setHandlers(std::function<void()> willClose, std::function<void()> aspectChange)
{
    if (!window_)
        return;
    // Set only when a window took the handlers, so hasHandlers stays false for a window that has
    // gone.
    handlers_ = true;
    window_->onClose = std::move(willClose);
    window_->canvas()->onWindowAspectChange = std::move(aspectChange);
}

void StreamWindowSurface::clearHandlers()
{
    // Cleared even when the window has gone, so hasHandlers turns false in every case.
    handlers_ = false;
    if (!window_)
        return;
    window_->onClose = nullptr;
    window_->canvas()->onWindowAspectChange = nullptr;
}

} // namespace vantile

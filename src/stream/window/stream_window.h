#pragma once

#include "stream/stream_geometry.h"
#include "stream/stream_surface.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

namespace vantile {

class StreamCanvas;

// The window of every display stream: floating, titled, closable and resizable for picture in
// picture; borderless above everything for full screen. Escape and Ctrl+W close it. It is
// deleted later on the event loop once closed.
class StreamWindow final : public QWidget {
    Q_OBJECT

public:
    // How long a person's resize must rest before the window takes its shape back.
    static constexpr int kSettleMs = 250;

    explicit StreamWindow(bool fullScreen);

    StreamCanvas* canvas() const { return canvas_; }
    bool fullScreen() const { return fullScreen_; }
    const AspectConstraint& aspectConstraint() const { return constraint_; }
    void setAspectConstraint(const AspectConstraint& constraint);

    // Whether the key closes a stream window: Escape, or W with Control and nothing else.
    static bool closesWindow(int key, Qt::KeyboardModifiers modifiers);

    // Told when the window closes.
    std::function<void()> onClose;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void settle();

    const bool fullScreen_;
    StreamCanvas* canvas_ = nullptr;
    AspectConstraint constraint_;
    QTimer settleTimer_;
};

// The stream windows of the desktop, as the streams drive them.
class StreamWindows final : public StreamSurfaceFactory {
public:
    std::shared_ptr<StreamSurface> makeSurface(bool fullScreen, StreamSize contentSize) override;
};

// One stream window seen through the surface the session drives.
class StreamWindowSurface final : public StreamSurface {
public:
    explicit StreamWindowSurface(StreamWindow* window);
    ~StreamWindowSurface() override;

    StreamWindow* window() const { return window_; }

    void setTitle(const QString& title) override;
    Rect frame() override;
    StreamSize contentSize() override;
    void setFrame(const Rect& frame) override;
    void setContentSize(StreamSize size) override;
    void setAspectConstraint(const AspectConstraint& constraint) override;
    void orderFront() override;
    void close() override;
    bool locksWindowAspect() override;
    int clockwiseTurns() override;
    void showFrame(const platform::FrameRef& frame) override;
    void clearPicture() override;
    void setStatus(const QString& text, bool visible) override;
    void setHandlers(std::function<void()> willClose, std::function<void()> aspectChange) override;
    void clearHandlers() override;
    bool hasHandlers() override { return handlers_; }

private:
    QPointer<StreamWindow> window_;
    bool handlers_ = false;
};

} // namespace vantile

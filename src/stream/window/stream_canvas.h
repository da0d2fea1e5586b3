#pragma once

#include "platform/screen_capture.h"
#include "stream/stream_framing.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QAbstractButton;
class QLabel;
class QMenu;
class QPushButton;

namespace vantile {

class PictureWindow;

// The view that shows a stream's captured picture and lets the person fit, fill, flip, rotate,
// zoom and pan it. The view keeps the frame on screen and the picture as placed at the view's
// size: a frame that tells where it changed is scaled there only, and painting is a copy.
// A frame the display server can show by itself is shown by it, in a window of its own over
// the view, and only the part under the buttons is drawn here.
class StreamCanvas final : public QWidget {
    Q_OBJECT

public:
    explicit StreamCanvas(bool fullScreen, QWidget* parent = nullptr);

    bool fullScreen() const { return fullScreen_; }
    const StreamFraming& framing() const { return framing_; }
    bool locksWindowAspect() const { return locksWindowAspect_; }
    StreamSize imageSize() const { return imageSize_; }
    const platform::FrameRef& backingBuffer() const { return backingBuffer_; }
    // Whether the display server shows the picture itself.
    bool shownByServer() const { return serverShows(); }
    QString statusText() const;
    bool statusVisible() const;
    // The full-screen buttons, or the picture-in-picture window's options button.
    QAbstractButton* optionsButton() const { return optionsButton_; }
    QAbstractButton* stopButton() const { return stopButton_; }

    void showFrame(const platform::FrameRef& frame);
    void clearPicture();
    void setStatus(const QString& text, bool visible);

    QPushButton* button(const QString& title, const QString& symbol, std::function<void()> action);
    // A new menu each time; the caller owns it.
    QMenu* optionsMenu();
    void showOptions(QAbstractButton* from);
    // Where the options menu opens under a button, in global coordinates.
    static QPoint optionsMenuPoint(const QAbstractButton* from);
    void changeFraming(FramingAction action);
    void placePicture();
    void closePreview();
    PicturePlacement placement() const;
    // The window moves by its background only while the picture cannot move, and only a
    // picture-in-picture window.
    bool mouseDownCanMoveWindow() const;

    // The window's aspect constraint must follow the picture's turns and the aspect lock.
    std::function<void()> onWindowAspectChange;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void placeButtons();
    // Scales the frame into that part of the placed picture (device pixels).
    void renderView(const QRegion& part);
    // From view pixels at that ratio to the frame's.
    QTransform fromView(qreal ratio, bool* invertible) const;
    // Whether the display server shows the current frame.
    bool serverShows() const;
    // Has the server show the frame in that part of the view (logical pixels); false when it
    // cannot, and the view goes back to drawing it.
    bool showByServer(const QRegion& part);
    void stopServerShowing();
    // Where the server's window leaves the view to draw: under the buttons.
    QRegion drawnHere() const;

    const bool fullScreen_;
    QLabel* status_ = nullptr;
    platform::FrameRef backingBuffer_;
    // The frame as placed, at the view's size in device pixels; stale until painted whole.
    QImage view_;
    bool viewCurrent_ = false;
    StreamSize imageSize_{16, 9};
    std::optional<QPointF> dragPoint_;
    StreamFraming framing_;
    bool locksWindowAspect_ = true;
    PicturePlacement placement_;
    QAbstractButton* optionsButton_ = nullptr;
    QAbstractButton* stopButton_ = nullptr;
    QWidget* buttonRow_ = nullptr;
    PictureWindow* pictureWindow_ = nullptr;
    QWidget* pictureHost_ = nullptr;
    bool serverShowing_ = false;
    bool serverRefused_ = false;
};

} // namespace vantile

/*
 * Shows captured frames in a widget in one of two ways. Locally, it scales the frame with pixman
 * into a cached device-pixel image that painting only copies. On X11, for frames the display
 * server can show, it asks the server to draw into a child native window that leaves the button
 * row uncovered. showFrame picks the path for each frame and repaints only the listed changed
 * rectangles when it can. It keeps drawing locally for the rest of the stream once the server
 * refuses. Framing changes from the menu or from dragging go through placePicture, whose placement
 * both renderView and the server request use.
 */
#include "stream/window/stream_canvas.h"

#include "stream/window/picture_window.h"
#include "ui/symbols.h"

#include <QAction>
#include <QActionGroup>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QRegion>
#include <QVBoxLayout>
#include <QWindow>

#include <pixman.h>

#include <algorithm>
#include <cstdint>

namespace vantile {
namespace {

constexpr int kButtonSpacing = 8;
// Full-screen offsets of the button row from the top-right corner; placeButtons uses a 6-pixel
// inset instead for picture in picture.
constexpr int kTrailingInset = 14;
constexpr int kTopInset = 12;
// The options button's fixed size when it sits over the picture-in-picture picture.
const QSize kAccessorySize(32, 24);

} // namespace

// The status label is centred by the layout and shown until the first frame. The button row is a
// free child that only placeButtons positions.
StreamCanvas::StreamCanvas(bool fullScreen, QWidget* parent) : QWidget(parent), fullScreen_(fullScreen)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(false);
    setToolTip(tr("Right-click for fit, fill, flip, rotation and zoom. Drag a zoomed image to pan."));

    status_ = new QLabel(QStringLiteral("Starting preview…"), this);
    status_->setTextFormat(Qt::PlainText);
    status_->setAlignment(Qt::AlignCenter);
    QPalette white = status_->palette();
    white.setColor(QPalette::WindowText, Qt::white);
    status_->setPalette(white);
    auto* centre = new QVBoxLayout(this);
    centre->addWidget(status_, 0, Qt::AlignCenter);

    buttonRow_ = new QWidget(this);
    auto* row = new QHBoxLayout(buttonRow_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(kButtonSpacing);
    QPushButton* options = button(QStringLiteral("View options"), QStringLiteral("ellipsis.circle"), {});
    options->setToolTip(tr("View options — fit, fill, flip, rotate and zoom"));
    // button() is given no action here: the click opens the menu anchored under this button.
    connect(options, &QPushButton::clicked, this, [this, options] { showOptions(options); });
    row->addWidget(options);
    optionsButton_ = options;
    if (fullScreen_) {
        QPushButton* stop = button(QStringLiteral("Stop streaming"), QStringLiteral("xmark.circle.fill"), [this] { closePreview(); });
        stop->setToolTip(tr("Stop streaming (Esc)"));
        row->addWidget(stop);
        stopButton_ = stop;
    } else {
        // The picture-in-picture window's title bar cannot hold it; it sits over the picture.
        options->setFixedSize(kAccessorySize);
    }
    // Gives the row a size before the first resizeEvent places it.
    buttonRow_->adjustSize();
}

QPushButton* StreamCanvas::button(const QString& title, const QString& symbol, std::function<void()> action)
{
    // Parents to the row once it exists, so buttons made after the constructor's row setup land in
    // it.
    auto* b = new QPushButton(title, buttonRow_ ? buttonRow_ : this);
    // With a known symbol the text is cleared but the title stays as the accessible name. Without
    // one, the title remains the visible text.
    if (ui::Symbols::has(symbol)) {
        b->setIcon(ui::Symbols::icon(symbol, QColor(Qt::white)));
        b->setIconSize(QSize(18, 18));
        b->setText(QString());
    }
    b->setFlat(true);
    b->setCursor(Qt::ArrowCursor);
    b->setAccessibleName(title);
    b->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; padding: 2px; }"));
    if (action)
        connect(b, &QPushButton::clicked, this, [action = std::move(action)] { action(); });
    return b;
}

QString StreamCanvas::statusText() const
{
    return status_->text();
}

bool StreamCanvas::statusVisible() const
{
    return !status_->isHidden();
}

void StreamCanvas::setStatus(const QString& text, bool visible)
{
    status_->setText(text);
    status_->setVisible(visible);
    // The server's window would cover it.
    if (pictureHost_)
        pictureHost_->setVisible(serverShowing_ && !visible);
}

bool StreamCanvas::serverShows() const
{
    // Needs all five: server mode on, a frame that offers server showing, the native window, and
    // no status over the picture.
    return serverShowing_ && backingBuffer_ && backingBuffer_->showing && pictureWindow_ && status_->isHidden();
}

QRegion StreamCanvas::drawnHere() const
{
    return QRegion(buttonRow_->geometry()) & rect();
}

bool StreamCanvas::showByServer(const QRegion& part)
{
    if (!serverShows())
        return false;
    // Its onExposed handler calls this again with the whole view.
    if (!pictureWindow_->isExposed())
        return true; // shown once it is
    // The request is in device pixels. Example: at ratio 2, logical (10,10,100,50) becomes
    // (20,20,200,100), and the matrix maps those device pixels back to frame pixels.
    const qreal ratio = pictureWindow_->devicePixelRatio();
    bool invertible = false;
    const QTransform from = fromView(ratio, &invertible);
    if (!invertible)
        return true; // nothing to show at a zero scale
    platform::FrameShowRequest request;
    request.window = pictureWindow_->winId();
    for (const QRect& r : part & rect())
        request.parts.push_back(Rect{r.x() * ratio, r.y() * ratio, r.width() * ratio, r.height() * ratio});
    request.m11 = from.m11();
    request.m12 = from.m12();
    request.m21 = from.m21();
    request.m22 = from.m22();
    request.dx = from.dx();
    request.dy = from.dy();
    // Refusal switches this stream back to local drawing, and the false return tells callers to
    // repaint everything themselves.
    if (backingBuffer_->showing->show(request))
        return true;
    // Not again for this stream.
    serverRefused_ = true;
    stopServerShowing();
    return false;
}

void StreamCanvas::stopServerShowing()
{
    // Repeated calls do nothing, so callers need not check first.
    if (!serverShowing_)
        return;
    serverShowing_ = false;
    if (pictureHost_)
        pictureHost_->hide();
    // While the server showed, only the part under the buttons was rendered into view_, so the
    // whole view must be rebuilt.
    viewCurrent_ = false;
    update();
}

void StreamCanvas::showFrame(const platform::FrameRef& frame)
{
    if (!frame)
        return;
    const StreamSize size{double(frame->width), double(frame->height)};
    // Server showing needs a frame that offers it, no earlier refusal on this stream, and Qt's X11
    // platform plugin, whose native window id the request carries.
    const bool byServer = frame->showing && !serverRefused_ && QGuiApplication::platformName() == QLatin1String("xcb");
    // A picture that tells where it differs from the one on screen repaints only there.
    const bool inPart = backingBuffer_ && frame->changes && size == imageSize_ && status_->isHidden()
                        && serverShowing_ == byServer;
    // inPart above holds only with an earlier frame, the same size, no status and no switch of
    // showing path. Any of these changes every view pixel.
    backingBuffer_ = frame;
    // The native window is made once, on the first frame that can use it. Its container sits below
    // the button row and stays hidden until showing starts.
    if (byServer && !pictureWindow_) {
        pictureWindow_ = new PictureWindow;
        pictureWindow_->onExposed = [this] { showByServer(rect()); };
        pictureHost_ = QWidget::createWindowContainer(pictureWindow_, this);
        pictureHost_->setGeometry(rect());
        pictureHost_->lower();
        pictureHost_->hide();
    }
    if (!byServer && serverShowing_)
        stopServerShowing();
    // A new frame size moves the placement; placePicture recomputes it and repaints.
    if (!(size == imageSize_)) {
        imageSize_ = size;
        placePicture();
    }
    status_->hide();
    if (byServer && !serverShowing_) {
        serverShowing_ = true;
        // The mask leaves the button row's area to the widget, so the buttons drawn here stay
        // visible. resizeEvent redoes it.
        pictureWindow_->setMask(QRegion(rect()) - drawnHere());
    }
    if (serverShowing_ && pictureHost_->isHidden())
        pictureHost_->show();
    // Whole-view path. If the server takes the picture, only the button area is repainted here.
    // Otherwise the whole widget is, and paintEvent rebuilds view_.
    if (!inPart) {
        viewCurrent_ = false;
        if (serverShowing_ && showByServer(rect()))
            update(drawnHere());
        else
            update();
        return;
    }
    const PictureTransform& t = placement_.transform;
    // Frame pixels to view logical pixels. Example: with an identity transform centred on the
    // frame's centre, changed rect (100,100,10,10) maps to itself and grows to (98,98,14,14).
    const QTransform toView = QTransform::fromTranslate(-frame->width / 2.0, -frame->height / 2.0)
                              * QTransform(t.a, t.b, t.c, t.d, placement_.center.x, placement_.center.y);
    QRegion changed;
    for (const Rect& r : *frame->changes)
        // The smooth filter reaches a pixel beyond the changed ones.
        changed += toView.mapRect(QRectF(r.x, r.y, r.width, r.height)).toAlignedRect().adjusted(-2, -2, 2, 2);
    // Clipped so no repaint or server part reaches outside the view.
    changed &= rect();
    // On refusal, showByServer has already turned server showing off, and the code below draws the
    // changes locally.
    if (serverShowing_ && showByServer(changed)) {
        // Only what lies under the buttons is drawn here.
        viewCurrent_ = false;
        if (const QRegion here = changed & drawnHere(); !here.isEmpty())
            update(here);
        return;
    }
    // Only a complete view_ can be patched in place. A stale one is rebuilt whole by paintEvent,
    // so here it only needs the update.
    if (viewCurrent_) {
        const qreal ratio = view_.devicePixelRatio();
        QRegion pixels;
        // renderView works in device pixels, so the logical rectangles are scaled by view_'s
        // ratio.
        for (const QRect& r : changed)
            pixels += QRectF(r.x() * ratio, r.y() * ratio, r.width() * ratio, r.height() * ratio).toAlignedRect();
        renderView(pixels);
    }
    update(changed);
}

void StreamCanvas::clearPicture()
{
    // Dropping the frame also resets the refusal, so the next frame may try server showing again.
    backingBuffer_.reset();
    stopServerShowing();
    serverRefused_ = false;
    viewCurrent_ = false;
    update();
}

QTransform StreamCanvas::fromView(qreal ratio, bool* invertible) const
{
    // Callers make sure backingBuffer_ is set before calling.
    const platform::FrameBuffer& frame = *backingBuffer_;
    const PictureTransform& t = placement_.transform;
    // Frame centred on the origin, placed by the transform at the placement's centre, then scaled
    // to device pixels, and inverted. Example: frame 1920x1080, identity transform, centre
    // (960,540), ratio 2. Frame (1920,1080) goes to device (3840,2160), and the inverse takes it
    // back.
    return (QTransform::fromTranslate(-frame.width / 2.0, -frame.height / 2.0)
            * QTransform(t.a, t.b, t.c, t.d, placement_.center.x, placement_.center.y) * QTransform::fromScale(ratio, ratio))
        .inverted(invertible);
}

void StreamCanvas::renderView(const QRegion& part)
{
    // part is in device pixels; anything outside view_ is ignored.
    const QRegion wanted = part & view_.rect();
    if (wanted.isEmpty() || !backingBuffer_)
        return;
    const platform::FrameBuffer& frame = *backingBuffer_;
    bool invertible = false;
    const QTransform toFrame = fromView(view_.devicePixelRatio(), &invertible);

    // The picture is drawn only if rows hold at least width 4-byte pixels, rows are whole pixels,
    // and the buffer covers every row. Otherwise the part is filled with black only.
    const bool picture = invertible && frame.bytesPerRow >= std::size_t(frame.width) * 4 && frame.bytesPerRow % 4 == 0
                         && frame.pixels.size() >= frame.bytesPerRow / 4 * std::size_t(frame.height);
    // Wraps view_'s own pixels, so pixman writes land straight in the image that paintEvent
    // copies.
    pixman_image_t* into = pixman_image_create_bits(PIXMAN_a8r8g8b8, view_.width(), view_.height(),
                                                    reinterpret_cast<std::uint32_t*>(view_.bits()), int(view_.bytesPerLine()));
    // The frame's fourth byte means nothing: the picture is opaque.
    pixman_image_t* from = pixman_image_create_bits(PIXMAN_x8r8g8b8, frame.width, frame.height,
                                                    const_cast<std::uint32_t*>(frame.pixels.data()), int(frame.bytesPerRow));
    // pixman maps destination to source, so the view-to-frame inverse goes in. Qt's row-vector
    // form puts m21 in row 0, column 1.
    pixman_transform_t matrix;
    pixman_transform_init_identity(&matrix);
    const auto fixed = [](qreal v) { return pixman_double_to_fixed(v); };
    matrix.matrix[0][0] = fixed(toFrame.m11());
    matrix.matrix[0][1] = fixed(toFrame.m21());
    matrix.matrix[0][2] = fixed(toFrame.dx());
    matrix.matrix[1][0] = fixed(toFrame.m12());
    matrix.matrix[1][1] = fixed(toFrame.m22());
    matrix.matrix[1][2] = fixed(toFrame.dy());
    pixman_image_set_transform(from, &matrix);
    pixman_image_set_filter(from, PIXMAN_FILTER_BILINEAR, nullptr, 0);
    // Samples outside the frame are transparent, so OVER leaves the black fill there and blends
    // the bilinear edge into it.
    pixman_image_set_repeat(from, PIXMAN_REPEAT_NONE);

    // Black first, then the picture over it: black where it does not reach, and its edges
    // fade into black as they did.
    const pixman_color_t black{0, 0, 0, 0xffff};
    for (const QRect& r : wanted) {
        const pixman_box32_t box{r.left(), r.top(), r.right() + 1, r.bottom() + 1};
        pixman_image_fill_boxes(PIXMAN_OP_SRC, into, &black, 1, &box);
        if (picture)
            pixman_image_composite32(PIXMAN_OP_OVER, from, nullptr, into, r.x(), r.y(), 0, 0, r.x(), r.y(), r.width(),
                                     r.height());
    }
    // Releases the wrappers only. view_ and the frame keep their pixels.
    pixman_image_unref(from);
    pixman_image_unref(into);
}

PicturePlacement StreamCanvas::placement() const
{
    // Placed in the view's logical pixels, so the result does not depend on the device ratio.
    return framing_.placement(imageSize_, Rect{0, 0, double(width()), double(height())});
}

void StreamCanvas::placePicture()
{
    // Computed twice. The first pass finds which axes have room to pan, pan on an axis without
    // room is reset, and the second pass places with that pan. A later zoom-in then starts centred
    // on that axis.
    placement_ = placement();
    if (placement_.panLimit.width == 0)
        framing_.pan.x = 0;
    if (placement_.panLimit.height == 0)
        framing_.pan.y = 0;
    placement_ = placement();
    viewCurrent_ = false;
    // The open hand shows only while there is room to drag the picture.
    if (placement_.panLimit.width > 0 || placement_.panLimit.height > 0)
        setCursor(Qt::OpenHandCursor);
    else
        unsetCursor();
    // As in showFrame, a server-shown picture needs only the button area repainted here.
    if (serverShows() && showByServer(rect()))
        update(drawnHere());
    else
        update();
}

bool StreamCanvas::mouseDownCanMoveWindow() const
{
    // Both limits zero means the picture fits, so a press on it can move the window instead.
    return !fullScreen_ && placement_.panLimit.width == 0 && placement_.panLimit.height == 0;
}

QMenu* StreamCanvas::optionsMenu()
{
    auto* menu = new QMenu(tr("View options"));
    // A checked value makes a checkable item. nullopt gives a plain command.
    auto item = [this](QMenu* into, const QString& title, FramingAction action, std::optional<bool> checked) {
        QAction* a = into->addAction(title);
        if (checked) {
            a->setCheckable(true);
            a->setChecked(*checked);
        }
        // Each action carries a copy of its FramingAction, so the menu needs no other state.
        connect(a, &QAction::triggered, this, [this, action] { changeFraming(action); });
        return a;
    };
    using K = FramingAction::Kind;
    item(menu, tr("Fit to Window"), {K::Fit}, !framing_.fill);
    item(menu, tr("Fill Window"), {K::Fill}, framing_.fill);
    if (!fullScreen_)
        item(menu, tr("Lock Window Aspect Ratio"), {K::LockAspect}, locksWindowAspect_);
    menu->addSeparator();
    item(menu, tr("Flip Horizontally"), {K::Flip}, framing_.flipped);
    QMenu* rotate = menu->addMenu(tr("Rotate Clockwise"));
    // Four entries: 0°, 90°, 180°, 270°, with the current turns checked.
    for (int turns = 0; turns < 4; ++turns)
        item(rotate, QString::number(turns * 90) + QStringLiteral("°"), FramingAction::rotation(turns), framing_.clockwiseTurns == turns);
    QMenu* zoom = menu->addMenu(tr("Zoom"));
    for (int percent : kZoomSteps)
        item(zoom, QString::number(percent) + QStringLiteral("%"), FramingAction::zoom(percent), framing_.zoomPercent == percent);
    QAction* centre = item(menu, tr("Center Image"), {K::Center}, std::nullopt);
    // Disabled while the picture is already centred, that is, with zero pan.
    centre->setEnabled(!(framing_.pan == Point{}));
    menu->addSeparator();
    item(menu, tr("Reset View"), {K::Reset}, std::nullopt);
    return menu;
}

QPoint StreamCanvas::optionsMenuPoint(const QAbstractButton* from)
{
    // Written for a y-up button as (0, minY): with y down the menu opens under the button,
    // at its left edge.
    return from->mapToGlobal(QPoint(0, from->height()));
}

void StreamCanvas::showOptions(QAbstractButton* from)
{
    QMenu* menu = optionsMenu();
    // The menu is freed once closed, since optionsMenu hands over a new one each time.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(optionsMenuPoint(from));
}

void StreamCanvas::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = optionsMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

void StreamCanvas::changeFraming(FramingAction action)
{
    // The free function computes the new framing and lock. The aspect handler runs before
    // placePicture, so the window's constraint can change before the picture is placed again.
    const FramingChange change = vantile::changeFraming(framing_, locksWindowAspect_, action);
    framing_ = change.framing;
    locksWindowAspect_ = change.locksWindowAspect;
    if (change.aspectChanged && onWindowAspectChange) {
        // Called through a copy, so the handler may reset onWindowAspectChange while it runs.
        const auto notify = onWindowAspectChange;
        notify();
    }
    placePicture();
}

void StreamCanvas::closePreview()
{
    // Closes the top-level window holding the canvas, which runs that window's close handling.
    if (QWidget* w = window())
        w->close();
}

void StreamCanvas::placeButtons()
{
    buttonRow_->adjustSize();
    // Full-screen position. For picture in picture the next move replaces it with a 6-pixel inset
    // from the top-right corner.
    buttonRow_->move(width() - kTrailingInset - buttonRow_->width(), kTopInset);
    if (!fullScreen_)
        buttonRow_->move(width() - 6 - buttonRow_->width(), 6);
    // Kept above the picture container so the buttons are not covered.
    buttonRow_->raise();
}

void StreamCanvas::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Buttons are placed first because the mask below and drawnHere use the row's new geometry.
    placeButtons();
    if (pictureHost_) {
        pictureHost_->setGeometry(rect());
        pictureWindow_->setMask(QRegion(rect()) - drawnHere());
    }
    placePicture();
}

void StreamCanvas::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    // With no frame or no pixels the whole view is black.
    if (!backingBuffer_ || backingBuffer_->pixels.empty()) {
        painter.fillRect(rect(), Qt::black);
        return;
    }
    const qreal ratio = devicePixelRatio();
    // Example: 800x450 logical at ratio 1.5 gives a 1200x675 view_.
    const QSize pixels = (QSizeF(size()) * ratio).toSize();
    // view_ is rebuilt when stale, resized or moved to another ratio. A size change needs a new
    // image.
    if (!viewCurrent_ || view_.size() != pixels || view_.devicePixelRatio() != ratio) {
        if (view_.size() != pixels)
            view_ = QImage(pixels, QImage::Format_RGB32);
        view_.setDevicePixelRatio(ratio);
        // Only the requested part under the buttons is rendered, and view_ stays stale, so local
        // drawing later rebuilds it whole.
        if (serverShows()) {
            // The server's window shows the rest.
            QRegion part;
            for (const QRect& r : event->region() & drawnHere())
                part += QRectF(r.x() * ratio, r.y() * ratio, r.width() * ratio, r.height() * ratio).toAlignedRect();
            renderView(part);
        } else {
            renderView(QRegion(view_.rect()));
            viewCurrent_ = true;
        }
    }
    // Each pixel of the view is written once, by a plain copy; under the server's window
    // nothing is.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    // While the server shows, only the button area is copied, leaving the server's pixels
    // untouched.
    for (const QRect& r : serverShows() ? event->region() & drawnHere() : event->region())
        painter.drawImage(QRectF(r), view_, QRectF(r.x() * ratio, r.y() * ratio, r.width() * ratio, r.height() * ratio));
}

void StreamCanvas::mousePressEvent(QMouseEvent* event)
{
    // Other buttons, such as the right button for the context menu, go to the base class.
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // With no room to pan, a press does not start a drag.
    if (placement_.panLimit.width == 0 && placement_.panLimit.height == 0) {
        // Only the picture-in-picture window moves by its background.
        if (mouseDownCanMoveWindow())
            if (QWindow* handle = window()->windowHandle())
                handle->startSystemMove();
        QWidget::mousePressEvent(event);
        return;
    }
    // A drag starts only when the picture can pan; moves and release act on this point.
    dragPoint_ = event->position();
}

void StreamCanvas::mouseMoveEvent(QMouseEvent* event)
{
    if (!dragPoint_) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    const QPointF p = event->position();
    // The limit is taken from a fresh placement. Example: limit.width 200 and a 50-pixel drag add
    // 0.25 to pan.x, clamped to [-1,1].
    const StreamSize limit = placement().panLimit;
    // The picture follows the pointer one to one until its edge reaches the view's.
    if (limit.width > 0)
        framing_.pan.x = std::clamp(framing_.pan.x + (p.x() - dragPoint_->x()) / limit.width, -1.0, 1.0);
    if (limit.height > 0)
        framing_.pan.y = std::clamp(framing_.pan.y + (p.y() - dragPoint_->y()) / limit.height, -1.0, 1.0);
    // Each move counts from the last one, so moves do not add up twice.
    dragPoint_ = p;
    placePicture();
}

void StreamCanvas::mouseReleaseEvent(QMouseEvent* event)
{
    // A release that ended a drag is kept here. Any other release goes to the base class.
    if (!dragPoint_)
        QWidget::mouseReleaseEvent(event);
    dragPoint_.reset();
}

} // namespace vantile

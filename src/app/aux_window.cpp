#include "app/aux_window.h"

#include "ui/style.h"

#include <QCloseEvent>
#include <QVBoxLayout>

namespace vantile {

AuxWindow::AuxWindow(const WindowSpec& shape, QWidget* content, std::function<void(AuxWindow*)> willClose)
    : QWidget(nullptr), spec_(shape), content_(content), willClose_(std::move(willClose))
{
    Qt::WindowFlags flags = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (shape.style & WindowSpec::Closable)
        flags |= Qt::WindowCloseButtonHint;
    if (shape.style & WindowSpec::Miniaturizable)
        flags |= Qt::WindowMinimizeButtonHint;
    if (shape.style & WindowSpec::Resizable)
        flags |= Qt::WindowMaximizeButtonHint;
    if (shape.floating)
        flags |= Qt::WindowStaysOnTopHint;
    setWindowFlags(flags);
    setWindowTitle(shape.title);
    setAttribute(Qt::WA_QuitOnClose, false);
    // One base font for everything inside, whatever size a desktop theme gives each kind of
    // widget: buttons and labels agree.
    setFont(ui::systemFont(13));

    auto* fill = new QVBoxLayout(this);
    fill->setContentsMargins(0, 0, 0, 0);
    if (content_) {
        fill->addWidget(content_);
        // Measured below in the window's font, as it will be shown.
        content_->ensurePolished();
        fill->activate();
    }

    if (shape.style & WindowSpec::Resizable) {
        resize(shape.size);
        if (shape.minimumSize)
            setMinimumSize(*shape.minimumSize);
    } else {
        fitFixedSize();
        if (content_)
            content_->installEventFilter(this);
    }
}

void AuxWindow::fitFixedSize()
{
    // A fixed window, but never shorter than its content needs (a long notice stays whole,
    // every row of the display information shows).
    int height = spec_.size.height();
    if (content_ && content_->hasHeightForWidth())
        height = std::max(height, content_->heightForWidth(spec_.size.width()));
    else if (content_)
        height = std::max(height, content_->minimumSizeHint().height());
    if (minimumSize() != QSize(spec_.size.width(), height) || maximumSize() != QSize(spec_.size.width(), height))
        setFixedSize(spec_.size.width(), height);
}

bool AuxWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == content_ && event->type() == QEvent::LayoutRequest)
        fitFixedSize();
    return QWidget::eventFilter(watched, event);
}

void AuxWindow::closeWindow()
{
    closing_ = true;
    close();
    closing_ = false;
}

void AuxWindow::closeEvent(QCloseEvent* event)
{
    if (!(spec_.style & WindowSpec::Closable) && !closing_) {
        event->ignore();
        return;
    }
    event->accept();
    if (closed_)
        return;
    closed_ = true;
    if (willClose_)
        willClose_(this);
}

void AuxWindow::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    if (isVisible() && onFrameChange)
        onFrameChange();
}

void AuxWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (isVisible() && onFrameChange)
        onFrameChange();
}

} // namespace vantile

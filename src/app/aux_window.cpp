#include "app/aux_window.h"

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

    auto* fill = new QVBoxLayout(this);
    fill->setContentsMargins(0, 0, 0, 0);
    if (content_)
        fill->addWidget(content_);

    if (shape.style & WindowSpec::Resizable) {
        resize(shape.size);
        if (shape.minimumSize)
            setMinimumSize(*shape.minimumSize);
    } else {
        // A fixed window, but never shorter than its content needs (a long notice stays whole,
        // every row of the display information shows).
        int height = shape.size.height();
        if (content_ && content_->hasHeightForWidth())
            height = std::max(height, content_->heightForWidth(shape.size.width()));
        else if (content_)
            height = std::max(height, content_->minimumSizeHint().height());
        setFixedSize(shape.size.width(), height);
    }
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

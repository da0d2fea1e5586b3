#include "app/aux_window.h"

#include <QCloseEvent>
#include <QVBoxLayout>

namespace vantile {

AuxWindow::AuxWindow(const WindowSpec& spec, QWidget* content, std::function<void(AuxWindow*)> willClose)
    : QWidget(nullptr), spec_(spec), content_(content), willClose_(std::move(willClose))
{
    Qt::WindowFlags flags = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (spec.style & WindowSpec::Closable)
        flags |= Qt::WindowCloseButtonHint;
    if (spec.style & WindowSpec::Miniaturizable)
        flags |= Qt::WindowMinimizeButtonHint;
    if (spec.style & WindowSpec::Resizable)
        flags |= Qt::WindowMaximizeButtonHint;
    if (spec.floating)
        flags |= Qt::WindowStaysOnTopHint;
    setWindowFlags(flags);
    setWindowTitle(spec.title);
    setAttribute(Qt::WA_QuitOnClose, false);

    auto* fill = new QVBoxLayout(this);
    fill->setContentsMargins(0, 0, 0, 0);
    if (content_)
        fill->addWidget(content_);

    if (spec.style & WindowSpec::Resizable) {
        resize(spec.size);
        if (spec.minimumSize)
            setMinimumSize(*spec.minimumSize);
    } else {
        // A fixed window, but never shorter than its content needs (a long notice stays whole).
        int height = spec.size.height();
        if (content_ && content_->hasHeightForWidth())
            height = std::max(height, content_->heightForWidth(spec.size.width()));
        setFixedSize(spec.size.width(), height);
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

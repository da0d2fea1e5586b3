/*
 * Lets clicks pass through a native window and calls its handler each time the window becomes
 * exposed.
 */
#include "stream/window/picture_window.h"

namespace vantile {

PictureWindow::PictureWindow()
{
    setFlag(Qt::WindowTransparentForInput);
}

void PictureWindow::exposeEvent(QExposeEvent*)
{
    if (isExposed() && onExposed) {
        const auto exposed = onExposed;
        exposed();
    }
}

} // namespace vantile

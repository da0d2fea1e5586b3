/*
 * Makes a stream window, full screen or not, resizes it to the content size in whole pixels and
 * returns it wrapped in a shared surface.
 */
#include "stream/window/stream_window.h"

namespace vantile {

std::shared_ptr<StreamSurface> StreamWindows::makeSurface(bool fullScreen, StreamSize contentSize)
{
    auto* window = new StreamWindow(fullScreen);
    window->resize(int(contentSize.width), int(contentSize.height));
    return std::make_shared<StreamWindowSurface>(window);
}

} // namespace vantile

#pragma once

#include "platform/screen_capture.h"
#include "stream/stream_geometry.h"

#include <QString>

#include <functional>
#include <memory>

namespace vantile {

// The window of one display stream with its picture view, as the stream's session drives
// it. The desktop's stream window implements it; the shell hands the factory to the streams.
// Main thread only. Every call on a window that has gone does nothing.
class StreamSurface {
public:
    virtual ~StreamSurface() = default;

    // The window. Frames are in the global display space, y down.
    virtual void setTitle(const QString& title) = 0;
    virtual Rect frame() = 0;
    virtual StreamSize contentSize() = 0;
    virtual void setFrame(const Rect& frame) = 0;
    virtual void setContentSize(StreamSize size) = 0;
    virtual void setAspectConstraint(const AspectConstraint& constraint) = 0;
    // Makes the window the key window and orders it to the front.
    virtual void orderFront() = 0;
    // Closes the window. Its close handler runs only while one is installed.
    virtual void close() = 0;

    // The picture view.
    virtual bool locksWindowAspect() = 0;
    virtual int clockwiseTurns() = 0;
    // Shows the frame without copying it and keeps it as long as it is shown; a frame of
    // another size re-places the picture. Hides the status text.
    virtual void showFrame(const platform::FrameRef& frame) = 0;
    // Shows black and lets go of the frame.
    virtual void clearPicture() = 0;
    virtual void setStatus(const QString& text, bool visible) = 0;

    // willClose: the window is closing (the person closed it); aspectChange: the picture's
    // turns or the aspect lock changed. Cleared handlers are never called again.
    virtual void setHandlers(std::function<void()> willClose, std::function<void()> aspectChange) = 0;
    virtual void clearHandlers() = 0;
    virtual bool hasHandlers() = 0;
};

class StreamSurfaceFactory {
public:
    virtual ~StreamSurfaceFactory() = default;
    // A hidden window at the origin with that content size: borderless above everything for
    // full screen, else a floating titled window that can be closed and resized.
    virtual std::shared_ptr<StreamSurface> makeSurface(bool fullScreen, StreamSize contentSize) = 0;
};

} // namespace vantile

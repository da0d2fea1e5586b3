#pragma once

#include "async/task.h"
#include "platform/desktop_screens.h"
#include "platform/pointer_location.h"
#include "platform/screen_capture.h"
#include "stream/stream_route.h"
#include "stream/stream_surface.h"

#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace vantile {

// One live display stream: a window with its picture view and a capture of the source
// display whose frames the view shows. It sizes the window and the capture from the source
// and destination screens, keeps the capture size in step with display changes, and asks to
// be ended through onClose. Held by shared pointer: its callbacks and tasks hold it weakly or
// keep it alive themselves, so ending it from inside one of them is safe. Main thread only.
class DisplayStreamSession : public std::enable_shared_from_this<DisplayStreamSession> {
public:
    static constexpr StreamSize kWindowBound{480, 320};
    static constexpr StreamSize kWindowCaptureBound{1920, 1920};
    static constexpr StreamSize kUnlockedMinimum{160, 100};
    static constexpr StreamSize kLockedMinimumBound{180, 120};

    // target: the destination screen; none for the picture-in-picture window. pointer: where
    // the new picture-in-picture window goes (the screen under it); may be null.
    static std::shared_ptr<DisplayStreamSession> make(StreamSurfaceFactory& surfaces, platform::PointerLocation* pointer,
                                                      const platform::DesktopScreen& source,
                                                      const std::optional<platform::DesktopScreen>& target);
    ~DisplayStreamSession();
    DisplayStreamSession(const DisplayStreamSession&) = delete;
    DisplayStreamSession& operator=(const DisplayStreamSession&) = delete;

    // Called without an error when the window closes, with the error's sentence when the
    // capture fails while running.
    std::function<void(const std::optional<QString>& error)> onClose;

    // Finds the source among the shareable displays and starts its capture. Throws
    // DisplayStreamError, CaptureFailure or the cancellation error; returns normally when the
    // session was dismissed meanwhile.
    async::Task<> start(DisplayID source);
    void updateGeometry(const platform::DesktopScreen& source, const std::optional<platform::DesktopScreen>& target);
    // Ends the session, once: closes the window, lets go of the picture and stops the capture.
    void dismiss();

    StreamSurface& surface() { return *surface_; }
    bool fullScreen() const { return fullScreen_; }
    StreamSize requestedPixels() const { return requestedPixels_; }
    StreamSize appliedPixels() const { return appliedPixels_; }
    bool running() const { return running_; }
    bool closed() const { return closed_; }

    platform::CaptureConfiguration configuration(StreamSize pixels) const;
    void updateCaptureSize();
    void updateWindowAspect(bool resize);

private:
    DisplayStreamSession(std::shared_ptr<StreamSurface> surface, bool fullScreen);
    void frameArrived(const platform::CaptureSample& sample);
    void captureStopped(const platform::CaptureError& error);
    void windowWillClose();
    async::Task<> runUpdates(std::shared_ptr<platform::CaptureStream> stream);

    std::shared_ptr<StreamSurface> surface_;
    const bool fullScreen_;
    StreamSize requestedPixels_;
    StreamSize appliedPixels_;
    StreamSize sourcePoints_;
    bool updating_ = false;
    std::shared_ptr<platform::CaptureStream> stream_;
    bool running_ = false;
    bool closed_ = false;
    std::optional<platform::CaptureError> startupError_;
};

} // namespace vantile

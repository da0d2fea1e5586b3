#pragma once

#include "platform/screen_capture.h"
#include "platform/x11/randr_connection.h"

#include <memory>
#include <string>

namespace vantile::platform::x11 {

// Capture of an output's area of the X server. Each running stream reads the area on a thread
// of its own over a connection of its own: into an image in shared memory where the server
// offers MIT-SHM, else through GetImage. It scales the picture to the configured size, draws
// the pointer into it when asked (XFixes), and hands the frames to the main thread through the
// Qt event loop, at most one per minimum frame interval, from a pool of as many buffers as the
// queue depth (a frame is dropped while every buffer is held). Where the server has DAMAGE,
// only the parts of the area drawn since the last frame are read, in one round trip with the
// pointer (in shared memory straight into the server's image of the area, which the frames are
// made from); a frame in which nothing changed, the pointer included, is reported idle without
// a picture. An output that is switched off or disconnected, or a lost server, stops the
// stream through its stop handler. X11 cannot leave windows out of the root window's picture:
// the filter's excluded applications are accepted and ignored.
class X11ScreenCapture final : public ScreenCapture {
public:
    // `display`: the server to capture (the environment's DISPLAY when empty).
    X11ScreenCapture(RandrConnection& connection, std::string display);
    ~X11ScreenCapture() override;

    bool preflightAccess() override;
    bool requestAccess() override;
    void shareableContent(bool excludeDesktopWindows, bool onScreenWindowsOnly, ContentHandler done) override;
    std::shared_ptr<CaptureStream> makeStream(const CaptureFilter& filter, const CaptureConfiguration& configuration,
                                              StopHandler stopped) override;

    // For tests and measurements: whether streams started from now on may use shared memory,
    // how many pictures were read each way, and how many frames with a picture reached a
    // stream's handler.
    void allowSharedMemory(bool allowed);
    int sharedMemoryPictures() const;
    int getImagePictures() const;
    int deliveredPictures() const;

    struct Shared;

private:
    RandrConnection& connection_;
    std::string display_;
    std::shared_ptr<Shared> shared_;
};

} // namespace vantile::platform::x11

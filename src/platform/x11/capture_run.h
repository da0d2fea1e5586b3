#pragma once

#include "platform/display_services.h"
#include "platform/screen_capture.h"
#include "platform/x11/x11_screen_capture.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <xcb/xcb.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

// What a capture stream and the thread of its run share (x11_screen_capture.cpp,
// x11_capture_stream.cpp, run_connection.cpp).
namespace vantile::platform::x11 {

class X11CaptureStream;

// The counts and the switch all streams of a capture share.
struct X11ScreenCapture::Shared {
    std::atomic<bool> sharedMemoryAllowed{true};
    std::atomic<int> sharedMemoryPictures{0};
    std::atomic<int> getImagePictures{0};
    std::atomic<int> deliveredPictures{0};
};

// Runs work on the main thread, on a later turn of its event loop; without an application
// there is no loop that could run it.
inline void post(std::function<void()> work)
{
    if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, std::move(work), Qt::QueuedConnection);
}

// What a stream and the thread of its current run share.
struct Control {
    std::mutex mutex;
    bool stopping = false;
    CaptureConfiguration configuration;
    // The run's connection while it is open, so that a stop can cut the thread's wait for the
    // server short.
    xcb_connection_t* connection = nullptr;
};

// What one run of a stream's capture needs on its thread.
struct Run {
    std::string display;
    DisplayID output = 0;
    bool sharedMemory = true;
    std::shared_ptr<Control> control;
    std::shared_ptr<X11ScreenCapture::Shared> shared;
    std::weak_ptr<X11CaptureStream> stream;
    std::uint64_t generation = 0;
};

// The frames of a run once it has started, made on the main thread.
class CaptureTicks {
public:
    virtual ~CaptureTicks() = default;
    // What one turn made: a sample to deliver, or the failure that ends the run.
    struct Turn {
        std::optional<CaptureError> failure;
        std::optional<CaptureSample> sample;
    };
    virtual Turn turn(const CaptureConfiguration& configuration) = 0;
    // After a turn's frame was shown: takes in what the turn asked for if it is there already,
    // while the server's writing is fresh in memory, for the next turn.
    virtual void prepare(const CaptureConfiguration& configuration) = 0;
    // Whether `prepare` saves anything: only where what the server wrote is copied.
    virtual bool prepares() const = 0;
};

// On the run's thread: connects and sets up, then hands the stream, on the main thread, what
// makes its frames; or tells it why the run failed.
void capture(const Run& run);

} // namespace vantile::platform::x11

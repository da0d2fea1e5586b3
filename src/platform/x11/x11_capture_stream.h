#pragma once

#include "platform/screen_capture.h"
#include "platform/x11/x11_screen_capture.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>

class QTimer;

namespace vantile::platform::x11 {

struct Control;
class CaptureTicks;

// One stream; each of its runs sets up on a thread of its own, then makes its frames on the
// turns of a timer on the main thread. Main thread only, but for that thread.
class X11CaptureStream final : public CaptureStream, public std::enable_shared_from_this<X11CaptureStream> {
public:
    X11CaptureStream(std::shared_ptr<X11ScreenCapture::Shared> shared, std::string display, const CaptureFilter& filter,
                     const CaptureConfiguration& configuration, ScreenCapture::StopHandler stopped);
    ~X11CaptureStream() override;

    std::optional<CaptureError> addScreenOutput(SampleHandler handler) override;
    std::optional<CaptureError> removeScreenOutput() override;
    void startCapture(Completion done) override;
    void updateConfiguration(const CaptureConfiguration& configuration, Completion done) override;
    void stopCapture(Completion done) override;

    // ---- from the run's thread, on the main thread ----

    void started(std::uint64_t generation, const std::optional<CaptureError>& error);
    // The run is set up: its frames follow, on the turns of the timer.
    void adopt(std::uint64_t generation, std::shared_ptr<CaptureTicks> ticks);
    void failed(std::uint64_t generation, const CaptureError& error);

private:
    // Makes a frame and delivers it.
    void turn();
    void deliver(const CaptureSample& sample);
    // Ends the current run: its thread is gone when this returns, and nothing it sent arrives.
    void halt();
    // A start still waiting for its run gets its answer: the run was stopped first.
    void settleStart();

    std::shared_ptr<X11ScreenCapture::Shared> shared_;
    const std::string display_;
    const DisplayID output_;
    CaptureConfiguration configuration_;
    ScreenCapture::StopHandler stopped_;
    SampleHandler handler_;
    Completion pendingStart_;
    std::shared_ptr<Control> control_; // while a run is under way
    std::thread thread_;
    std::uint64_t generation_ = 0;
    // While the run makes frames.
    std::shared_ptr<CaptureTicks> ticks_;
    std::unique_ptr<QTimer> timer_;
    std::unique_ptr<QTimer> prepareTimer_; // the next frame, made between turns
    std::chrono::steady_clock::time_point next_;
};

} // namespace vantile::platform::x11

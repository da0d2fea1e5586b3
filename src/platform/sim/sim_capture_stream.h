#pragma once

#include "platform/screen_capture.h"
#include "platform/sim/capture_picture.h"
#include "platform/sim/screen_capture_sim.h"
#include "platform/sim/world.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace vantile::platform::sim {

// What the capture and its streams share.
struct SimScreenCapture::Shared {
    Delivery delivery = qtDelivery;
    Counters counters;
};

class SimCaptureStream final : public CaptureStream, public std::enable_shared_from_this<SimCaptureStream> {
public:
    SimCaptureStream(World& world, std::shared_ptr<SimScreenCapture::Shared> shared, CaptureFilter filter,
                     CaptureConfiguration configuration, ScreenCapture::StopHandler stopped)
        : world_(world)
        , shared_(std::move(shared))
        , filter_(std::move(filter))
        , configuration_(configuration)
        , stopped_(std::move(stopped))
    {
    }
    ~SimCaptureStream() override;

    std::optional<CaptureError> addScreenOutput(SampleHandler handler) override;
    std::optional<CaptureError> removeScreenOutput() override;
    void startCapture(Completion done) override;
    void updateConfiguration(const CaptureConfiguration& configuration, Completion done) override;
    void stopCapture(Completion done) override;

private:
    std::optional<std::int32_t> call(const char* name);
    void deliver(std::int64_t delayMs, std::function<void()> work) { shared_->delivery(delayMs, std::move(work)); }

    void halt();

    // Frame n is due n minimum intervals after the start on the world's clock, so a late
    // delivery does not delay the frames after it; a frame whose time has passed by a whole
    // interval is skipped, as a capture drops frames it could not make in time.
    void scheduleFrame(std::uint64_t generation);
    std::int64_t clockNow();
    void frame(std::uint64_t generation);

    // A buffer of the configured size that nobody else holds; none when the pool is used up.
    std::shared_ptr<FrameBuffer> freeBuffer();

    World& world_;
    std::shared_ptr<SimScreenCapture::Shared> shared_;
    CaptureFilter filter_;
    CaptureConfiguration configuration_;
    ScreenCapture::StopHandler stopped_;
    SampleHandler output_;
    bool running_ = false;
    bool first_ = true;
    int updating_ = 0;
    std::uint64_t generation_ = 0;
    std::uint64_t tick_ = 0;
    std::int64_t startedAt_ = 0;
    std::uint64_t frameNumber_ = 0;
    std::vector<std::shared_ptr<FrameBuffer>> pool_;
    CapturePicture picture_;
};


} // namespace vantile::platform::sim

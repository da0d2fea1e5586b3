/*
 * Runs one simulated capture stream. Start and stop set running_ and bump generation_, and each
 * frame schedules the next through the shared delivery before rendering, so the chain continues
 * only while its generation matches. A frame takes its status from the world's view, renders into
 * a pooled buffer, updates the shared counters and goes to the output handler. The start, update
 * and stop completions go through the delivery and are never called inline.
 */
#include "platform/sim/sim_capture_stream.h"

#include "platform/sim/sim_platform.h"

#include <algorithm>
#include <cmath>

namespace vantile::platform::sim {

SimCaptureStream::~SimCaptureStream()
{
    // A stream destroyed while running removes itself from the running count.
    if (running_)
        --shared_->counters.running;
}

std::optional<CaptureError> SimCaptureStream::addScreenOutput(SampleHandler handler)
{
    // An injected code fails the call and keeps the previous handler.
    if (auto code = call("captureAddOutput"))
        return captureError(*code);
    output_ = std::move(handler);
    return std::nullopt;
}

std::optional<CaptureError> SimCaptureStream::removeScreenOutput()
{
    if (auto code = call("captureRemoveOutput"))
        return captureError(*code);
    output_ = nullptr;
    return std::nullopt;
}

void SimCaptureStream::startCapture(Completion done)
{
    std::optional<CaptureError> error;
    if (auto code = call("captureStart"))
        error = captureError(*code);
    else if (running_)
        error = captureError(kInvalidOperation);
    // Each start opens a new generation, so frame callbacks left from an earlier run are ignored.
    // It also resets the tick count, the first-frame flag and the start time.
    if (!error) {
        running_ = true;
        ++shared_->counters.running;
        ++generation_;
        first_ = true;
        tick_ = 0;
        startedAt_ = clockNow();
    }
    // As with a real capture, the first frame may come before the start's completion.
    deliver(0, [self = shared_from_this(), error, done = std::move(done)] {
        // The first frame is rendered before done is called, and it is skipped if the stream was
        // stopped before the delivery ran.
        if (!error && self->running_)
            self->frame(self->generation_);
        done(error);
    });
}

void SimCaptureStream::updateConfiguration(const CaptureConfiguration& configuration, Completion done)
{
    std::optional<CaptureError> error;
    if (auto code = call("captureUpdate"))
        error = captureError(*code);
    // Updates are counted even when the call fails. An update overlaps when another update's
    // completion has not yet been delivered.
    ++shared_->counters.updates;
    if (updating_ > 0)
        ++shared_->counters.overlappingUpdates;
    ++updating_;
    deliver(0, [self = shared_from_this(), configuration, error, done = std::move(done)] {
        --self->updating_;
        // The new configuration takes effect only at delivery, so frames made before then keep the
        // old size, interval and depth.
        if (!error)
            self->configuration_ = configuration;
        done(error);
    });
}

void SimCaptureStream::stopCapture(Completion done)
{
    std::optional<CaptureError> error;
    if (auto code = call("captureStop"))
        error = captureError(*code);
    else if (!running_)
        error = captureError(kInvalidOperation);
    else
        halt();
    // The stop takes effect at once; done only reports it later.
    deliver(0, [error, done = std::move(done)] { done(error); });
}

std::optional<std::int32_t> SimCaptureStream::call(const char* name)
{
    // Enters the world under the stream's display; an injected code, if any, is this call's
    // failure.
    return SimCall(world_, name, filter_.display).injected();
}

void SimCaptureStream::halt()
{
    // Stopping a stopped stream changes no counters and no generation.
    if (!running_)
        return;
    running_ = false;
    --shared_->counters.running;
    ++generation_;
}

void SimCaptureStream::scheduleFrame(std::uint64_t generation)
{
    // Converts the interval from seconds to milliseconds, at least 1 ms: a minimumFrameInterval of
    // 0.0333 gives 33.3 ms.
    const double interval = std::max(1.0, configuration_.minimumFrameInterval * 1000.0);
    const std::int64_t now = clockNow();
    const auto due = [&](std::uint64_t n) { return startedAt_ + std::int64_t(std::floor(double(n) * interval)); };
    ++tick_;
    // Example: with a start at 0, an interval of 33.3 and now 100, tick 1 is due at 33, and 33+33
    // <= 100, so move to tick 2. Tick 2 is due at 66, and 66+33 <= 100, so move to tick 3. Tick 3
    // is due at 99, and 99+33 > 100, so stop. The delay is max(0, -1), which is 0.
    while (due(tick_) + std::int64_t(interval) <= now)
        ++tick_;
    const std::int64_t delay = std::max<std::int64_t>(0, due(tick_) - now);
    // The callback holds only a weak reference, so a pending frame does not keep a dropped stream
    // alive, and a changed generation cancels it.
    std::weak_ptr<SimCaptureStream> weak = weak_from_this();
    deliver(delay, [weak, generation] {
        if (auto self = weak.lock(); self && self->running_ && self->generation_ == generation)
            self->frame(generation);
    });
}

std::int64_t SimCaptureStream::clockNow()
{
    auto guard = world_.lock();
    return world_.now();
}

void SimCaptureStream::frame(std::uint64_t generation)
{
    // An injected captureFrame code halts the stream and reports the error to the stop handler,
    // later, through the delivery.
    if (auto code = call("captureFrame")) {
        halt();
        std::weak_ptr<SimCaptureStream> weak = weak_from_this();
        deliver(0, [weak, error = captureError(*code)] {
            if (auto self = weak.lock(); self && self->stopped_)
                self->stopped_(error);
        });
        return;
    }
    // The next frame is due whatever this one brings.
    scheduleFrame(generation);

    CaptureSample sample;
    int status = framestatus::kComplete;
    PictureScene scene;
    {
        auto guard = world_.lock();
        const View& view = world_.view();
        const View::Shown* shown = onlineDisplay(view, filter_.display);
        // A still world reports idle only after the first picture, so each run of an active
        // display starts with a rendered frame.
        if (world_.broken() || !shown)
            status = framestatus::kStopped;
        else if (!shown->display.active)
            status = framestatus::kBlank;
        else if (world_.base().captureStill && !first_)
            status = framestatus::kIdle;
        else {
            const Rect bounds = shownBounds(view, *shown);
            // The menu bar thickness is 0 while auto-hide is on.
            scene = {filter_.display, bounds.width, bounds.height, world_.base().menuBarAutoHide ? 0 : world_.base().menuBarThickness};
        }
    }
    if (status == framestatus::kComplete) {
        std::shared_ptr<FrameBuffer> buffer = freeBuffer();
        // When every pool buffer is still held, the frame is dropped. Nothing reaches the output,
        // and first_ stays set, so the next rendered frame still reports started.
        if (!buffer) {
            ++shared_->counters.dropped;
            return;
        }
        // frameNumber_ keeps counting across restarts and is never reset.
        picture_.render(scene, frameNumber_++, *buffer);
        ++shared_->counters.pictures;
        sample.image = buffer;
        if (first_)
            status = framestatus::kStarted;
        first_ = false;
    }
    sample.status = Value(double(status));
    ++shared_->counters.frames;
    // The handler is copied and the stream kept alive by a strong reference. This way,
    // removeScreenOutput or dropping the stream inside the handler does not destroy what is
    // running.
    if (output_) {
        // The handler may stop or drop this stream.
        auto keep = shared_from_this();
        SampleHandler output = output_;
        output(sample);
    }
}

std::shared_ptr<FrameBuffer> SimCaptureStream::freeBuffer()
{
    // A width, height or depth below 1 is raised to 1.
    const int width = std::max(1, configuration_.width);
    const int height = std::max(1, configuration_.height);
    const std::size_t depth = std::size_t(std::max(1, configuration_.queueDepth));
    // Buffers of another size leave the pool; anyone still holding one keeps it through their own
    // shared_ptr.
    std::erase_if(pool_, [&](const std::shared_ptr<FrameBuffer>& b) {
        return b->width != width || b->height != height;
    });
    // A use_count of 1 means only the pool holds the buffer, so it can be reused.
    for (const auto& b : pool_)
        if (b.use_count() == 1)
            return b;
    // With a queueDepth of 3, no fourth buffer is made while all three are held.
    if (pool_.size() >= depth)
        return nullptr;
    auto b = std::make_shared<FrameBuffer>();
    b->width = width;
    b->height = height;
    pool_.push_back(b);
    return b;
}

} // namespace vantile::platform::sim

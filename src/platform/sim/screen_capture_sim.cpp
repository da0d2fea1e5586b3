#include "platform/sim/screen_capture_sim.h"

#include "platform/sim/capture_picture.h"
#include "platform/sim/sim_platform.h"

#include <cerrno>
#include <cmath>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace vantile::platform::sim {

struct SimScreenCapture::Shared {
    Delivery delivery = qtDelivery;
    Counters counters;
};

CaptureError captureError(std::int32_t code)
{
    return {code, "The screen capture failed (capture error " + std::to_string(code) + ")."};
}

namespace {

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
    ~SimCaptureStream() override
    {
        if (running_)
            --shared_->counters.running;
    }

    std::optional<CaptureError> addScreenOutput(SampleHandler handler) override
    {
        if (auto code = call("captureAddOutput"))
            return captureError(*code);
        output_ = std::move(handler);
        return std::nullopt;
    }

    std::optional<CaptureError> removeScreenOutput() override
    {
        if (auto code = call("captureRemoveOutput"))
            return captureError(*code);
        output_ = nullptr;
        return std::nullopt;
    }

    void startCapture(Completion done) override
    {
        std::optional<CaptureError> error;
        if (auto code = call("captureStart"))
            error = captureError(*code);
        else if (running_)
            error = captureError(kInvalidOperation);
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
            if (!error && self->running_)
                self->frame(self->generation_);
            done(error);
        });
    }

    void updateConfiguration(const CaptureConfiguration& configuration, Completion done) override
    {
        std::optional<CaptureError> error;
        if (auto code = call("captureUpdate"))
            error = captureError(*code);
        ++shared_->counters.updates;
        if (updating_ > 0)
            ++shared_->counters.overlappingUpdates;
        ++updating_;
        deliver(0, [self = shared_from_this(), configuration, error, done = std::move(done)] {
            --self->updating_;
            if (!error)
                self->configuration_ = configuration;
            done(error);
        });
    }

    void stopCapture(Completion done) override
    {
        std::optional<CaptureError> error;
        if (auto code = call("captureStop"))
            error = captureError(*code);
        else if (!running_)
            error = captureError(kInvalidOperation);
        else
            halt();
        deliver(0, [error, done = std::move(done)] { done(error); });
    }

private:
    std::optional<std::int32_t> call(const char* name)
    {
        return SimCall(world_, name, filter_.display).injected();
    }

    void deliver(std::int64_t delayMs, std::function<void()> work) { shared_->delivery(delayMs, std::move(work)); }

    void halt()
    {
        if (!running_)
            return;
        running_ = false;
        --shared_->counters.running;
        ++generation_;
    }

    // Frame n is due n minimum intervals after the start on the world's clock, so a late
    // delivery does not delay the frames after it; a frame whose time has passed by a whole
    // interval is skipped, as a capture drops frames it could not make in time.
    void scheduleFrame(std::uint64_t generation)
    {
        const double interval = std::max(1.0, configuration_.minimumFrameInterval * 1000.0);
        const std::int64_t now = clockNow();
        const auto due = [&](std::uint64_t n) { return startedAt_ + std::int64_t(std::floor(double(n) * interval)); };
        ++tick_;
        while (due(tick_) + std::int64_t(interval) <= now)
            ++tick_;
        const std::int64_t delay = std::max<std::int64_t>(0, due(tick_) - now);
        std::weak_ptr<SimCaptureStream> weak = weak_from_this();
        deliver(delay, [weak, generation] {
            if (auto self = weak.lock(); self && self->running_ && self->generation_ == generation)
                self->frame(generation);
        });
    }

    std::int64_t clockNow()
    {
        auto guard = world_.lock();
        return world_.now();
    }

    void frame(std::uint64_t generation)
    {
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
            if (world_.broken() || !shown)
                status = framestatus::kStopped;
            else if (!shown->display.active)
                status = framestatus::kBlank;
            else if (world_.base().captureStill && !first_)
                status = framestatus::kIdle;
            else {
                const Rect bounds = shownBounds(view, *shown);
                scene = {filter_.display, bounds.width, bounds.height, world_.base().menuBarAutoHide ? 0 : world_.base().menuBarThickness};
            }
        }
        if (status == framestatus::kComplete) {
            std::shared_ptr<FrameBuffer> buffer = freeBuffer();
            if (!buffer) {
                ++shared_->counters.dropped;
                return;
            }
            picture_.render(scene, frameNumber_++, *buffer);
            ++shared_->counters.pictures;
            sample.image = buffer;
            if (first_)
                status = framestatus::kStarted;
            first_ = false;
        }
        sample.status = Value(double(status));
        ++shared_->counters.frames;
        if (output_) {
            // The handler may stop or drop this stream.
            auto keep = shared_from_this();
            SampleHandler output = output_;
            output(sample);
        }
    }

    // A buffer of the configured size that nobody else holds; none when the pool is used up.
    std::shared_ptr<FrameBuffer> freeBuffer()
    {
        const int width = std::max(1, configuration_.width);
        const int height = std::max(1, configuration_.height);
        const std::size_t depth = std::size_t(std::max(1, configuration_.queueDepth));
        std::erase_if(pool_, [&](const std::shared_ptr<FrameBuffer>& b) {
            return b->width != width || b->height != height;
        });
        for (const auto& b : pool_)
            if (b.use_count() == 1)
                return b;
        if (pool_.size() >= depth)
            return nullptr;
        auto b = std::make_shared<FrameBuffer>();
        b->width = width;
        b->height = height;
        pool_.push_back(b);
        return b;
    }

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

} // namespace

SimScreenCapture::SimScreenCapture(World& world) : world_(world), shared_(std::make_shared<Shared>()) { }

SimScreenCapture::~SimScreenCapture() = default;

void SimScreenCapture::setDelivery(Delivery delivery)
{
    shared_->delivery = delivery ? std::move(delivery) : Delivery(qtDelivery);
}

const SimScreenCapture::Counters& SimScreenCapture::counters() const
{
    return shared_->counters;
}

bool SimScreenCapture::preflightAccess()
{
    const SimCall call(world_, "capturePreflight");
    if (!call.proceeds())
        return false;
    return world_.base().captureAccess == CaptureAccess::Granted;
}

bool SimScreenCapture::requestAccess()
{
    const SimCall call(world_, "captureRequest");
    if (!call.proceeds())
        return false;
    return world_.base().captureAccess != CaptureAccess::Denied;
}

void SimScreenCapture::shareableContent(bool, bool, ContentHandler done)
{
    std::optional<ShareableContent> content;
    std::optional<CaptureError> error;
    {
        const SimCall call(world_, "shareableContent");
        if (!call.proceeds()) {
            error = captureError(call.answer(kFailure));
        } else {
            content.emplace();
            const View& view = world_.view();
            for (const View::Shown& s : view.displays)
                if (onlineDisplay(view, s.display.id) && s.display.shareable) {
                    const Rect bounds = shownBounds(view, s);
                    content->displays.push_back({s.display.id, int(bounds.width), int(bounds.height)});
                }
            // This process is the one application the simulated desktop knows.
            content->applications.push_back({std::int64_t(::getpid()), program_invocation_short_name});
        }
    }
    shared_->delivery(0, [content = std::move(content), error, done = std::move(done)] { done(content, error); });
}

std::shared_ptr<CaptureStream> SimScreenCapture::makeStream(const CaptureFilter& filter,
                                                            const CaptureConfiguration& configuration,
                                                            StopHandler stopped)
{
    {
        const SimCall call(world_, "captureMakeStream", filter.display);
    }
    return std::make_shared<SimCaptureStream>(world_, shared_, filter, configuration, std::move(stopped));
}

} // namespace vantile::platform::sim

/*
 * Runs a screen capture stream. startCapture starts a thread that sets up a run, and the run
 * reports back through started, adopt or failed, each call tagged with the generation it began
 * under. After adopt, a single-shot timer on the main thread calls turn to make and deliver each
 * frame, and a second timer lets the ticks prepare the next frame between turns. halt ends a run:
 * it shuts the run's socket, joins the thread and raises the generation, so any later report from
 * that run is dropped.
 */
#include "platform/x11/x11_capture_stream.h"

#include "platform/display_services.h"
#include "platform/x11/capture_run.h"

#include <QTimer>

#include <xcb/xcb.h>

#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <system_error>
#include <utility>

namespace vantile::platform::x11 {

X11CaptureStream::X11CaptureStream(std::shared_ptr<X11ScreenCapture::Shared> shared, std::string display,
                                   const CaptureFilter& filter, const CaptureConfiguration& configuration,
                                   ScreenCapture::StopHandler stopped)
    : shared_(std::move(shared))
    , display_(std::move(display))
    , output_(filter.display)
    , configuration_(configuration)
    , stopped_(std::move(stopped))
{
}

X11CaptureStream::~X11CaptureStream()
{
    // Halting comes first, so the thread is joined before a start still waiting is answered as
    // stopped.
    halt();
    settleStart();
}

std::optional<CaptureError> X11CaptureStream::addScreenOutput(SampleHandler handler)
{
    handler_ = std::move(handler);
    return std::nullopt;
}

std::optional<CaptureError> X11CaptureStream::removeScreenOutput()
{
    handler_ = nullptr;
    return std::nullopt;
}

void X11CaptureStream::startCapture(Completion done)
{
    if (control_) {
        post([done = std::move(done)] { done(CaptureError{kInvalidOperation, "The capture is already running."}); });
        return;
    }
    control_ = std::make_shared<Control>();
    control_->configuration = configuration_;
    // The run carries this generation back so that started, adopt and failed can tell its reports
    // from those of an earlier run.
    Run run{display_,     output_, shared_->sharedMemoryAllowed.load(), control_, shared_, weak_from_this(),
            ++generation_};
    try {
        thread_ = std::thread([run = std::move(run)] { capture(run); });
    } catch (const std::system_error&) {
        control_.reset();
        post([done = std::move(done)] { done(CaptureError{kFailure, "The capture could not start a thread."}); });
        return;
    }
    // This is stored only once the thread exists. started answers it, or settleStart does if the
    // run ends first.
    pendingStart_ = std::move(done);
}

void X11CaptureStream::updateConfiguration(const CaptureConfiguration& configuration, Completion done)
{
    configuration_ = configuration;
    if (control_) {
        // The run's thread reads the configuration through Control, hence the lock; turns on the
        // main thread read configuration_ instead.
        std::lock_guard lock(control_->mutex);
        control_->configuration = configuration;
    }
    post([done = std::move(done)] { done(std::nullopt); });
}

void X11CaptureStream::stopCapture(Completion done)
{
    std::optional<CaptureError> error;
    if (!control_)
        error = CaptureError{kInvalidOperation, "The capture is not running."};
    halt();
    settleStart();
    post([done = std::move(done), error] { done(error); });
}

void X11CaptureStream::started(std::uint64_t generation, const std::optional<CaptureError>& error)
{
    if (generation != generation_ || !pendingStart_)
        return;
    // It is taken out before halting or calling, so each start is answered once even if done
    // starts or stops the stream again.
    Completion done = std::move(pendingStart_);
    pendingStart_ = nullptr;
    if (error)
        halt();
    done(error);
}

void X11CaptureStream::adopt(std::uint64_t generation, std::shared_ptr<CaptureTicks> ticks)
{
    if (generation != generation_ || !control_)
        return;
    // The thread's work is done once it hands this over.
    if (thread_.joinable())
        thread_.join();
    ticks_ = std::move(ticks);
    // The timer starts at zero, so the first turn comes at once and the rhythm counts from now.
    next_ = std::chrono::steady_clock::now();
    timer_ = std::make_unique<QTimer>();
    timer_->setSingleShot(true);
    timer_->setTimerType(Qt::PreciseTimer);
    QObject::connect(timer_.get(), &QTimer::timeout, timer_.get(), [stream = weak_from_this()] {
        if (auto s = stream.lock())
            s->turn();
    });
    timer_->start(0);
    // Fires after a turn once the events the turn left behind (the paint of its frame) are
    // handled: by then the server has mostly written what the turn asked for.
    prepareTimer_ = std::make_unique<QTimer>();
    prepareTimer_->setSingleShot(true);
    QObject::connect(prepareTimer_.get(), &QTimer::timeout, prepareTimer_.get(), [stream = weak_from_this()] {
        if (auto s = stream.lock(); s && s->ticks_)
            s->ticks_->prepare(s->configuration_);
    });
}

void X11CaptureStream::turn()
{
    if (!ticks_)
        return;
    using Clock = std::chrono::steady_clock;
    double interval = configuration_.minimumFrameInterval;
    // The test is written negated so that a NaN interval also falls to 1 ms; the interval stays
    // between 1 ms and one hour.
    if (!(interval >= 0.001))
        interval = 0.001;
    interval = std::min(interval, 3600.0);
    // Frames keep their rhythm; one that could not be made in time is not made up for.
    const Clock::time_point now = Clock::now();
    // Example: interval 0.02 s, next_ at 100 ms, and a late turn at 150 ms. next_ becomes 120 ms,
    // then 150 ms, so the next turn is due right after this one's work and no missed frame is
    // caught up.
    next_ += std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(interval));
    next_ = std::max(next_, now);
    const CaptureTicks::Turn made = ticks_->turn(configuration_);
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(next_ - Clock::now());
    timer_->start(int(std::max<std::chrono::milliseconds::rep>(0, wait.count())));
    if (made.failure) {
        failed(generation_, *made.failure);
        return;
    }
    if (ticks_->prepares())
        prepareTimer_->start(0);
    if (made.sample)
        deliver(*made.sample);
}

void X11CaptureStream::deliver(const CaptureSample& sample)
{
    if (!handler_)
        return;
    // The handler may stop or let go of this stream.
    const auto keep = shared_from_this();
    // The handler is copied, since it may replace or clear handler_ while it runs.
    const SampleHandler handler = handler_;
    if (sample.image)
        ++shared_->deliveredPictures;
    handler(sample);
}

void X11CaptureStream::failed(std::uint64_t generation, const CaptureError& error)
{
    if (generation != generation_ || !control_)
        return;
    halt();
    if (stopped_) {
        const auto keep = shared_from_this();
        const ScreenCapture::StopHandler stopped = stopped_;
        stopped(error);
    }
}

void X11CaptureStream::halt()
{
    if (!control_)
        return;
    // Timers and ticks are dropped first, so no further turn runs against the ending run.
    timer_.reset();
    prepareTimer_.reset();
    ticks_.reset();
    {
        std::lock_guard lock(control_->mutex);
        control_->stopping = true;
        // Shutting the socket down wakes any blocking read the thread is doing on that connection,
        // so the join below can finish.
        if (control_->connection)
            ::shutdown(xcb_get_file_descriptor(control_->connection), SHUT_RDWR);
    }
    if (thread_.joinable())
        thread_.join();
    control_.reset();
    // Anything the ended run still sends carries the old generation and is ignored.
    ++generation_;
}

void X11CaptureStream::settleStart()
{
    if (!pendingStart_)
        return;
    post([done = std::move(pendingStart_)] { done(CaptureError{kInvalidOperation, "The capture stopped before it started."}); });
    // A moved-from std::function is not guaranteed to be empty, so it is cleared here; started and
    // settleStart test it for emptiness.
    pendingStart_ = nullptr;
}

} // namespace vantile::platform::x11

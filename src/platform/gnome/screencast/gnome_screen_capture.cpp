/*
 * Captures a monitor through GNOME's screencast service and passes its frames on from PipeWire.
 * GnomeScreenCapture lists the online displays and makes streams that all share its frame counter.
 * On startCapture, each GnomeCaptureStream opens a session of its own, records the monitor by
 * connector and starts it, then waits for the compositor's PipeWire node before it opens the
 * stream and answers the start. A closed session, an ended stream and the ten-second timeout all
 * go through fail, which halts the stream and reports once. Completions run from the event loop,
 * except those reached from a signal, stream or timer callback, which run at once.
 */
#include "platform/gnome/screencast/gnome_screen_capture.h"

#include "platform/display_services.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QTimer>

#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <utility>

namespace vantile::platform::gnome {
namespace {

// The compositor hands out a node within moments of the start.
constexpr int kStartMs = 10000;

// Queues the work on the application object, so a completion never runs inside the call that asked
// for it. With no application instance the work is dropped.
void afterwards(std::function<void()> work)
{
    if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, std::move(work), Qt::QueuedConnection);
}

CaptureError displayGone() { return {kFailure, "The captured display was switched off or disconnected."}; }

double framesPerSecond(const CaptureConfiguration& c)
{
    // A minimum interval of 1/30 s gives 30 frames per second; an interval of 0 or less gives 60.
    return c.minimumFrameInterval > 0 ? 1 / c.minimumFrameInterval : 60;
}

} // namespace

GnomeScreenCapture::GnomeScreenCapture(DisplayConfigBus& bus, ScreencastSignals& hub, std::string remote)
    : bus_(bus), signals_(hub), remote_(std::move(remote))
{
}

void GnomeScreenCapture::shareableContent(bool, bool, ContentHandler done)
{
    std::optional<ShareableContent> content;
    std::optional<CaptureError> error;
    // One state read answers the whole listing, and each online display is listed with its size in
    // the display services' space.
    if (const std::optional<MutterState> state = bus_.state()) {
        content.emplace();
        for (DisplayID id : state->onlineIds()) {
            const Rect bounds = state->globalBounds(id);
            content->displays.push_back({id, int(bounds.width), int(bounds.height)});
        }
        // This process stands for its windows; the picture cannot leave them out, but a stream
        // names them.
        content->applications.push_back({std::int64_t(::getpid()), program_invocation_short_name});
    } else {
        error = CaptureError{kFailure, "GNOME's display configuration did not answer."};
    }
    // Content and error are moved into the queued call, and exactly one of them is set when done
    // runs.
    afterwards([content = std::move(content), error, done = std::move(done)] { done(content, error); });
}

std::shared_ptr<CaptureStream> GnomeScreenCapture::makeStream(const CaptureFilter& filter,
                                                              const CaptureConfiguration& configuration,
                                                              StopHandler stopped)
{
    // Every stream gets the same counter, so deliveredPictures totals the pictures of all streams
    // this object made. The stream is shared-owned because its callbacks find it through
    // weak_from_this.
    return std::make_shared<GnomeCaptureStream>(bus_, signals_, remote_, filter.display, configuration,
                                                std::move(stopped), delivered_);
}

GnomeCaptureStream::GnomeCaptureStream(DisplayConfigBus& bus, ScreencastSignals& hub, std::string remote,
                                       DisplayID display, const CaptureConfiguration& configuration,
                                       ScreenCapture::StopHandler stopped, std::shared_ptr<int> delivered)
    : bus_(bus)
    , signals_(hub)
    , remote_(std::move(remote))
    , display_(display)
    , configuration_(configuration)
    , stopped_(std::move(stopped))
    , delivered_(std::move(delivered))
{
}

GnomeCaptureStream::~GnomeCaptureStream()
{
    // A start that is still waiting is answered with an error; the answer is queued because this
    // object is going away.
    halt();
    if (pendingStart_)
        afterwards([done = std::move(pendingStart_)] {
            done(CaptureError{kInvalidOperation, "The capture stopped before it started."});
        });
}

std::optional<CaptureError> GnomeCaptureStream::addScreenOutput(SampleHandler handler)
{
    handler_ = std::move(handler);
    return std::nullopt;
}

std::optional<CaptureError> GnomeCaptureStream::removeScreenOutput()
{
    handler_ = nullptr;
    return std::nullopt;
}

void GnomeCaptureStream::startCapture(Completion done)
{
    // done is taken by reference and moved into the queued call, so each refusal uses it once and
    // returns right after.
    auto refuse = [&done](CaptureError error) { afterwards([done = std::move(done), error] { done(error); }); };
    // A stream that already holds a session is running or starting.
    if (session_)
        return refuse({kInvalidOperation, "The capture is already running."});
    const std::optional<MutterState> state = bus_.state();
    const MutterMonitor* monitor = state ? state->online(display_) : nullptr;
    if (!monitor)
        return refuse(displayGone());
    std::string error;
    session_ = ScreencastSession::create(bus_.connection(), signals_, &error);
    if (!session_)
        return refuse({kFailure, error});
    // Callbacks hold only a weak reference, so a session, signal or timer that outlives this
    // stream finds nothing and does nothing.
    std::weak_ptr<GnomeCaptureStream> weak = weak_from_this();
    session_->onClosed([weak] {
        if (auto s = weak.lock())
            s->fail({kFailure, "GNOME ended the screencast of the display."});
    });
    const std::optional<QString> path =
        session_->recordMonitor(monitor->connector, configuration_.showsCursor ? CursorMode::metadata : CursorMode::hidden, &error);
    // The watch on the stream's path is set up before Start is called.
    if (path)
        signals_.watchStream(*path, [weak](std::uint32_t node) {
            if (auto s = weak.lock())
                s->nodeAdded(node);
        });
    // halt drops the session, which forgets the stream's watch and stops the session at the
    // compositor.
    if (!path || !session_->start(&error)) {
        halt();
        return refuse({kFailure, error});
    }
    // From here the start is answered by nodeAdded on success, or by fail on a close, a stream end
    // or the timeout.
    pendingStart_ = std::move(done);
    timeout_ = std::make_unique<QTimer>();
    timeout_->setSingleShot(true);
    // The timer is its own context object, so resetting timeout_ also drops this connection.
    QObject::connect(timeout_.get(), &QTimer::timeout, timeout_.get(), [weak] {
        if (auto s = weak.lock())
            s->fail({kFailure, "GNOME did not hand Vantile the display's stream in time."});
    });
    timeout_->start(kStartMs);
}

void GnomeCaptureStream::nodeAdded(std::uint32_t node)
{
    // Only the first node counts, and no node counts after halt has dropped the session.
    if (stream_ || !session_)
        return;
    pipewire::StreamSource source;
    source.remote = remote_;
    source.node = node;
    source.width = configuration_.width;
    source.height = configuration_.height;
    source.rate = framesPerSecond(configuration_);
    std::weak_ptr<GnomeCaptureStream> weak = weak_from_this();
    pipewire::PipeWireStream::Handlers handlers;
    // A frame is passed on only while a handler and an open stream are present. The handler is
    // copied first so that it may remove itself while it runs.
    handlers.frame = [weak](const CaptureSample& sample) {
        auto s = weak.lock();
        if (!s || !s->handler_ || !s->stream_)
            return;
        const SampleHandler handler = s->handler_;
        // Only samples that carry an image are counted.
        if (sample.image)
            ++*s->delivered_;
        handler(sample);
    };
    handlers.ended = [weak](const CaptureError& error) {
        if (auto s = weak.lock())
            s->fail(error);
    };
    CaptureError error;
    stream_ = pipewire::PipeWireStream::open(source, configuration_, std::move(handlers), &error);
    if (!stream_)
        return fail(error);
    // The timer is stopped before the start is answered, so a late timeout cannot fail a stream
    // that has started.
    timeout_.reset();
    if (pendingStart_) {
        Completion done = std::move(pendingStart_);
        pendingStart_ = nullptr;
        done(std::nullopt);
    }
}

void GnomeCaptureStream::updateConfiguration(const CaptureConfiguration& configuration, Completion done)
{
    // The configuration is kept so that a later start opens its stream with the new settings; a
    // live stream is reconfigured as well. The completion always reports success.
    configuration_ = configuration;
    if (stream_)
        stream_->configure(configuration);
    afterwards([done = std::move(done)] { done(std::nullopt); });
}

void GnomeCaptureStream::stopCapture(Completion done)
{
    std::optional<CaptureError> error;
    // Stopping a stream that is not running still halts it and answers, with an error.
    if (!session_)
        error = CaptureError{kInvalidOperation, "The capture is not running."};
    halt();
    // A waiting start is queued ahead of done, so the caller hears about the start first.
    if (pendingStart_) {
        afterwards([start = std::move(pendingStart_)] {
            start(CaptureError{kInvalidOperation, "The capture stopped before it started."});
        });
        pendingStart_ = nullptr;
    }
    afterwards([done = std::move(done), error] { done(error); });
}

void GnomeCaptureStream::fail(const CaptureError& error)
{
    // With no session the stream was already halted, so each run reports at most one failure.
    if (!session_)
        return;
    // The handlers below may drop the last owner of this stream; this reference keeps it alive
    // until fail returns.
    const auto keep = shared_from_this();
    halt();
    // A start that is still waiting takes the error; only a running stream reports through the
    // stop handler.
    if (pendingStart_) {
        Completion done = std::move(pendingStart_);
        pendingStart_ = nullptr;
        done(error);
    } else if (stopped_) {
        const ScreenCapture::StopHandler stopped = stopped_;
        stopped(error);
    }
}

void GnomeCaptureStream::halt()
{
    // The timer goes first so it cannot fire mid-teardown, and the PipeWire stream closes before
    // the session that feeds it stops.
    timeout_.reset();
    stream_.reset();
    session_.reset();
}

} // namespace vantile::platform::gnome

/*
 * Shows one display's live picture in a window by capturing it with the platform screen capture.
 * The window is either full screen on a target display or a picture-in-picture window. make builds
 * the surface, wires its close and aspect handlers through weak pointers, places a
 * picture-in-picture window, and sets the geometry. start then fetches the shareable content,
 * excludes this process, and builds and starts the stream. Each geometry change sets
 * requestedPixels_, and updateCaptureSize hands it to one update task at a time, which
 * reconfigures the stream until appliedPixels_ matches. Frames go to the surface; errors and
 * window closing reach the owner through onClose, and dismiss tears everything down once, guarded
 * by closed_.
 */
#include "stream/display_stream_session.h"

#include "async/completion.h"
#include "platform/desktop_words.h"
#include "platform/display_services.h"

#include <unistd.h>
#include <utility>

namespace vantile {

using platform::CaptureError;
using platform::CaptureSample;
using platform::DesktopScreen;
using CaptureResult = std::optional<CaptureError>;

namespace {

QString sentence(const CaptureError& error)
{
    return QString::fromStdString(error.message);
}

// Carries both arguments of the content callback through one completion.
struct ContentResult {
    std::optional<platform::ShareableContent> content;
    std::optional<CaptureError> error;
};

} // namespace

DisplayStreamSession::DisplayStreamSession(std::shared_ptr<StreamSurface> surface, bool fullScreen)
    : surface_(std::move(surface)), fullScreen_(fullScreen)
{
}

DisplayStreamSession::~DisplayStreamSession() = default;

std::shared_ptr<DisplayStreamSession> DisplayStreamSession::make(StreamSurfaceFactory& surfaces,
                                                                 platform::PointerLocation* pointer,
                                                                 const DesktopScreen& source,
                                                                 const std::optional<DesktopScreen>& target)
{
    // A target display means full screen; no target means picture in picture.
    const bool fullScreen = target.has_value();
    const StreamSize content = fitted({source.frame.width, source.frame.height}, kWindowBound);
    std::shared_ptr<DisplayStreamSession> session(new DisplayStreamSession(surfaces.makeSurface(fullScreen, content), fullScreen));
    StreamSurface& surface = *session->surface_;
    surface.setTitle(QString::fromStdString(source.localizedName)
                     + (fullScreen ? QString::fromUtf8(" — Display stream") : QString::fromUtf8(" — Picture in picture")));

    // The handlers hold only weak pointers, so the surface does not keep the session alive, and a
    // callback after the session is gone does nothing.
    std::weak_ptr<DisplayStreamSession> weak = session;
    auto willClose = [weak] {
        if (auto s = weak.lock())
            s->windowWillClose();
    };
    std::function<void()> aspectChange;
    if (!fullScreen)
        aspectChange = [weak] {
            if (auto s = weak.lock())
                s->updateWindowAspect(true);
        };
    surface.setHandlers(willClose, aspectChange);

    if (!fullScreen) {
        // On the screen under the pointer, else on the source screen.
        Rect visible = source.visibleFrame;
        // With no pointer source, or no screen under the pointer, the window goes on the source's
        // visible frame.
        if (pointer) {
            const std::vector<DesktopScreen> screens = platform::current().desktopScreens().screens();
            if (std::optional<std::size_t> i = screenAt(screens, pointer->location()))
                visible = screens[*i].visibleFrame;
        }
        Rect frame = surface.frame();
        const Point origin = pictureInPictureOrigin(visible, frame.width);
        frame.x = origin.x;
        frame.y = origin.y;
        surface.setFrame(frame);
    }
    // Also records sourcePoints_ for the first time, which sets the aspect without reshaping the
    // window.
    session->updateGeometry(source, target);
    return session;
}

void DisplayStreamSession::updateGeometry(const DesktopScreen& source, const std::optional<DesktopScreen>& target)
{
    // Only a full-screen session follows the target's frame, and it does so only when the frame
    // differs.
    if (fullScreen_ && target && !(surface_->frame() == target->frame))
        surface_->setFrame(target->frame);
    const StreamSize points{source.frame.width, source.frame.height};
    if (!(points == sourcePoints_)) {
        // sourcePoints_ starts at 0x0, so the first size, say 1920x1080, does not resize the
        // window. A later change, say to 2560x1440, does.
        const bool first = sourcePoints_.width == 0 && sourcePoints_.height == 0;
        sourcePoints_ = points;
        updateWindowAspect(!first);
    }
    // Example: a target of 1920x1080 points at scale 2 gives a bound of 3840x2160. A
    // 2560x1440-point source at scale 2 is 5120x2880 pixels, fitted into that bound.
    const StreamSize bound = target ? StreamSize{target->frame.width * target->backingScale, target->frame.height * target->backingScale}
                                    : kWindowCaptureBound;
    requestedPixels_ = fitted({points.width * source.backingScale, points.height * source.backingScale}, bound);
    updateCaptureSize();
}

void DisplayStreamSession::updateWindowAspect(bool resize)
{
    // Full-screen sessions take no aspect constraint, and none is set until the source size is
    // known.
    if (fullScreen_ || !(sourcePoints_.width > 0) || !(sourcePoints_.height > 0))
        return;
    if (!surface_->locksWindowAspect()) {
        // Unlocked means no ratio, only the minimum size.
        surface_->setAspectConstraint({std::nullopt, kUnlockedMinimum});
        return;
    }
    StreamSize aspect = sourcePoints_;
    // An odd number of quarter turns swaps the sides, so 1920x1080 turned once locks to 1080x1920.
    if (surface_->clockwiseTurns() & 1)
        std::swap(aspect.width, aspect.height);
    surface_->setAspectConstraint({aspect, fitted(aspect, kLockedMinimumBound)});
    if (!resize)
        return;

    const StreamSize content = surface_->contentSize();
    const Rect frame = surface_->frame();
    const std::vector<DesktopScreen> screens = platform::current().desktopScreens().screens();
    const std::optional<std::size_t> screen = screenOfFrame(screens, frame);
    StreamSize bound = aspect;
    if (screen) {
        const Rect& visible = screens[*screen].visibleFrame;
        // The window's decoration (frame height minus content height) is taken off the screen's
        // height, with a floor of 1.
        bound = {visible.width, std::max(1.0, visible.height - (frame.height - content.height))};
    }
    surface_->setContentSize(reshapedContentSize(content, aspect, bound));
    if (screen)
        surface_->setFrame(constrainedToScreen(surface_->frame(), screens[*screen].visibleFrame));
}

platform::CaptureConfiguration DisplayStreamSession::configuration(StreamSize pixels) const
{
    platform::CaptureConfiguration c;
    c.width = int(pixels.width);
    c.height = int(pixels.height);
    c.pixelFormat = platform::PixelFormat::BGRA32;
    c.colorSpace = platform::CaptureColorSpace::SRGB;
    // Full screen takes up to 60 frames per second; the window takes up to 30.
    c.minimumFrameInterval = fullScreen_ ? 1.0 / 60 : 1.0 / 30;
    c.queueDepth = 3;
    c.capturesAudio = false;
    c.showsCursor = true;
    return c;
}

async::Task<> DisplayStreamSession::start(DisplayID source)
{
    // The session lives at least as long as its start.
    const std::shared_ptr<DisplayStreamSession> self = shared_from_this();
    const async::TaskHandle task = co_await async::currentTask();
    // A task cancelled before it starts throws before anything is asked of the platform.
    task.throwIfCancelled();

    platform::ScreenCapture& capture = platform::current().screenCapture();
    std::function<void(async::Resolve<ContentResult>)> ask = [&capture](async::Resolve<ContentResult> resolve) {
        capture.shareableContent(false, false, [resolve](std::optional<platform::ShareableContent> content, std::optional<CaptureError> error) {
            resolve(ContentResult{std::move(content), std::move(error)});
        });
    };
    const ContentResult shareable = co_await async::completion<ContentResult>(ask);
    if (shareable.error || !shareable.content)
        throw CaptureFailure(shareable.error ? shareable.error->message : std::string());
    // If dismissed while waiting, the start ends quietly, without an error.
    if (closed_)
        co_return;
    task.throwIfCancelled();

    const platform::ShareableContent& content = *shareable.content;
    const platform::ShareableDisplay* display = nullptr;
    for (const platform::ShareableDisplay& d : content.displays)
        if (d.id == source) {
            display = &d;
            break;
        }
    if (!display)
        throw DisplayStreamError(QStringLiteral("%1 could not find the selected display for streaming.").arg(QString::fromStdString(platform::desktopSubject())));

    // This application, so that its stream windows never show in their own picture.
    const std::int64_t ownProcess = ::getpid();
    std::optional<platform::ShareableApplication> own;
    // Searched among the applications first, then among the owners of windows.
    for (const platform::ShareableApplication& a : content.applications)
        if (a.processID == ownProcess) {
            own = a;
            break;
        }
    if (!own)
        for (const platform::ShareableWindow& w : content.windows)
            if (w.owner && w.owner->processID == ownProcess) {
                own = w.owner;
                break;
            }
    if (!own)
        throw DisplayStreamError(QStringLiteral("%1 could not exclude the preview window from capture. Reopen the preview to retry.").arg(QString::fromStdString(platform::desktopSubject())));

    platform::CaptureFilter filter;
    filter.display = display->id;
    filter.excludedApplications = {*own};
    filter.includesMenuBar = true;
    // The size is taken now; a change during the start is picked up by updateCaptureSize at the
    // end.
    const StreamSize used = requestedPixels_;

    std::weak_ptr<DisplayStreamSession> weak = self;
    std::shared_ptr<platform::CaptureStream> stream = capture.makeStream(filter, configuration(used), [weak](const CaptureError& error) {
        if (auto s = weak.lock())
            s->captureStopped(error);
    });
    // An output error throws before stream_ is set, so dismiss never sees this stream.
    if (std::optional<CaptureError> error = stream->addScreenOutput([weak](const CaptureSample& sample) {
            if (auto s = weak.lock())
                s->frameArrived(sample);
        }))
        throw CaptureFailure(error->message);
    stream_ = stream;

    // The start keeps its own reference to the stream: dismiss() lets go of stream_.
    std::function<void(async::Resolve<CaptureResult>)> begin = [stream](async::Resolve<CaptureResult> resolve) {
        stream->startCapture([resolve](CaptureResult error) { resolve(error); });
    };
    const CaptureResult started = co_await async::completion<CaptureResult>(begin);
    if (started)
        throw CaptureFailure(started->message);
    // If dismissed during the start, the capture that just started is stopped and awaited here,
    // because dismiss stops only a running capture.
    if (closed_) {
        std::function<void(async::Resolve<CaptureResult>)> halt = [stream](async::Resolve<CaptureResult> resolve) {
            stream->stopCapture([resolve](CaptureResult error) { resolve(error); });
        };
        co_await async::completion<CaptureResult>(halt);
        co_return;
    }
    // Set before the checks below, so any later captureStopped goes to onClose rather than to
    // startupError_.
    running_ = true;
    task.throwIfCancelled();
    // A stop that arrived during the start was recorded by captureStopped and is raised here.
    if (startupError_)
        throw CaptureFailure(startupError_->message);
    appliedPixels_ = used;
    // Catches up with a geometry change during the start.
    updateCaptureSize();
}

void DisplayStreamSession::updateCaptureSize()
{
    // updating_ keeps to one update task. While it is set, new requests only change
    // requestedPixels_, and the running loop picks them up.
    if (!running_ || !stream_ || updating_ || appliedPixels_ == requestedPixels_)
        return;
    updating_ = true;
    // The task holds the session and the stream, so both outlive a dismiss that happens during an
    // update.
    auto body = [self = shared_from_this(), stream = stream_]() -> async::Task<> { co_await self->runUpdates(stream); };
    async::spawn(std::move(body));
}

async::Task<> DisplayStreamSession::runUpdates(std::shared_ptr<platform::CaptureStream> stream)
{
    // One pass per size asked; a size that changes meanwhile is taken by the next pass.
    while (!closed_ && !(appliedPixels_ == requestedPixels_)) {
        const StreamSize size = requestedPixels_;
        const platform::CaptureConfiguration next = configuration(size);
        std::function<void(async::Resolve<CaptureResult>)> update = [stream, next](async::Resolve<CaptureResult> resolve) {
            stream->updateConfiguration(next, [resolve](CaptureResult error) { resolve(error); });
        };
        const CaptureResult error = co_await async::completion<CaptureResult>(update);
        if (error) {
            if (!closed_ && onClose) {
                // The handler is copied before the call, so the call never runs on a handler that
                // it replaces or clears.
                const auto close = onClose;
                close(sentence(*error));
            }
            // appliedPixels_ keeps the old size, so a later updateCaptureSize tries again.
            break;
        }
        appliedPixels_ = size;
    }
    updating_ = false;
}

void DisplayStreamSession::frameArrived(const CaptureSample& sample)
{
    // Samples that are not screen output, are not valid, or have no status are ignored.
    if (closed_ || sample.type != platform::CaptureOutputType::Screen || !sample.valid || !sample.status)
        return;
    const double* status = platform::asNumber(*sample.status);
    if (!status)
        return;
    switch (int(*status)) {
    case platform::framestatus::kComplete:
    case platform::framestatus::kStarted:
        if (sample.image)
            surface_->showFrame(sample.image);
        break;
    case platform::framestatus::kBlank:
    case platform::framestatus::kSuspended:
    case platform::framestatus::kStopped:
        surface_->clearPicture();
        surface_->setStatus(QStringLiteral("Display paused"), true);
        break;
    default:
        // Idle and anything else: the last picture stays.
        break;
    }
}

void DisplayStreamSession::captureStopped(const CaptureError& error)
{
    if (closed_)
        return;
    if (running_) {
        if (onClose) {
            const auto close = onClose;
            close(sentence(error));
        }
    } else {
        // Before running_, the error is kept for start to raise, not sent to onClose.
        startupError_ = error;
    }
}

void DisplayStreamSession::windowWillClose()
{
    // Clearing the handlers first means a later dismiss finds none and does not close the surface
    // a second time.
    surface_->clearHandlers();
    if (onClose) {
        const auto close = onClose;
        close(std::nullopt);
    }
}

void DisplayStreamSession::dismiss()
{
    if (closed_)
        return;
    closed_ = true;
    if (surface_->hasHandlers()) {
        surface_->clearHandlers();
        surface_->close();
    }
    surface_->clearPicture();
    if (stream_) {
        stream_->removeScreenOutput();
        // Only a running capture is stopped here; a start still in progress stops its own capture
        // once it sees closed_.
        if (running_)
            stream_->stopCapture([](CaptureResult) {});
        stream_.reset();
    }
}

} // namespace vantile

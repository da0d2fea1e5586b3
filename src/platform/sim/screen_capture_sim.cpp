/*
 * Implements the access checks and content listing of simulated screen capture, and makes streams
 * that share this object's Shared delivery and counters. Each call enters the world under a name
 * so tests can fail it. Content results go back through the delivery rather than being handed over
 * directly.
 */
#include "platform/sim/screen_capture_sim.h"

#include "platform/sim/capture_picture.h"
#include "platform/sim/sim_capture_stream.h"
#include "platform/sim/sim_platform.h"

#include <cerrno>
#include <cmath>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace vantile::platform::sim {

// The code appears in both the error and its sentence: code 5 gives "The screen capture failed
// (capture error 5).".
CaptureError captureError(std::int32_t code)
{
    return {code, "The screen capture failed (capture error " + std::to_string(code) + ")."};
}

SimScreenCapture::SimScreenCapture(World& world) : world_(world), shared_(std::make_shared<Shared>()) { }

SimScreenCapture::~SimScreenCapture() = default;

void SimScreenCapture::setDelivery(Delivery delivery)
{
    // An empty delivery restores the Qt default, so this setter never leaves the delivery empty.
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
    // Preflight reports access only when it is Granted, but requestAccess succeeds unless it is
    // Denied, so any other state passes requestAccess and fails preflight.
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
        // A failed call yields an error and no content.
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
    // The results are computed now, but done is reached only through the delivery, after the
    // call's scope has closed.
    shared_->delivery(0, [content = std::move(content), error, done = std::move(done)] { done(content, error); });
}

std::shared_ptr<CaptureStream> SimScreenCapture::makeStream(const CaptureFilter& filter,
                                                            const CaptureConfiguration& configuration,
                                                            StopHandler stopped)
{
    {
        // The call is entered only so tests can observe or change the world; its outcome is
        // ignored, and the stream is made regardless.
        const SimCall call(world_, "captureMakeStream", filter.display);
    }
    // Streams hold shared_ rather than this object, so the counters and delivery stay valid for a
    // stream that outlives the capture.
    return std::make_shared<SimCaptureStream>(world_, shared_, filter, configuration, std::move(stopped));
}

} // namespace vantile::platform::sim

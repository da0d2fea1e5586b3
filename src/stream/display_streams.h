#pragma once

#include "async/task.h"
#include "async/weak_guard.h"
#include "platform/desktop_screens.h"
#include "platform/pointer_location.h"
#include "stream/display_stream_session.h"
#include "stream/stream_route.h"
#include "stream/stream_surface.h"

#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>

namespace vantile {

// The open display streams, keyed by route: checks a request before a stream opens, ends
// streams on request and follows display changes. One per process, held by the state.
// Main thread only.
class DisplayStreams {
public:
    DisplayStreams() = default;
    // Ends every stream that is still open, without telling anyone.
    ~DisplayStreams();
    DisplayStreams(const DisplayStreams&) = delete;
    DisplayStreams& operator=(const DisplayStreams&) = delete;

    // The shell hands in the stream windows and the pointer before the first stream opens;
    // both must outlive this object.
    void setWindowSystem(StreamSurfaceFactory* surfaces, platform::PointerLocation* pointer);

    // Opens a stream of the source into the picture-in-picture window (no destination) or
    // full screen onto the destination; the same route again brings its window forward.
    // Throws DisplayStreamError, the capture's own failure or the cancellation error.
    async::Task<> open(DisplayID source, std::optional<DisplayID> destination);
    // Ends every stream of that source.
    void stop(DisplayID source);
    void stopAll();
    // Re-fits the streams whose displays are all listed; ends the others with a message.
    void reconcile(const std::set<DisplayID>& active);

    std::set<DisplayID> activeSources() const;
    bool isStreaming() const { return !sessions_.empty(); }

    // The message sink for failures after a stream opened.
    std::function<void(const QString&)> onError;
    // Called after a stream is added or ended.
    std::function<void()> onChange;

private:
    void end(const StreamRoute& route);
    void changed();
    std::optional<platform::DesktopScreen> screenForStream(DisplayID display) const;

    std::map<StreamRoute, std::shared_ptr<DisplayStreamSession>> sessions_;
    StreamSurfaceFactory* surfaces_ = nullptr;
    platform::PointerLocation* pointer_ = nullptr;
    // Last, so that it ends first: a start that resumes later finds the registry gone.
    async::Lifetime lifetime_;
};

} // namespace vantile

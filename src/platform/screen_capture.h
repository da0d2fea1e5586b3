#pragma once

#include "platform/frame_pixels.h"
#include "platform/frame_showing.h"
#include "platform/geometry.h"
#include "platform/value.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vantile::platform {

using DisplayID = std::uint32_t;

// A failure of the capture service: its code and the sentence it describes itself with.
struct CaptureError {
    std::int32_t code = 0;
    std::string message;
};

// What the capture service can see: displays, running applications and their windows.
struct ShareableDisplay {
    DisplayID id = 0;
    int width = 0; // points
    int height = 0;
};
struct ShareableApplication {
    std::int64_t processID = 0;
    std::string name;
};
struct ShareableWindow {
    std::uint32_t windowID = 0;
    std::optional<ShareableApplication> owner;
};
struct ShareableContent {
    std::vector<ShareableDisplay> displays;
    std::vector<ShareableApplication> applications;
    std::vector<ShareableWindow> windows;
};

// One display, less the windows of the excluded applications (except the excepted windows).
struct CaptureFilter {
    DisplayID display = 0;
    std::vector<ShareableApplication> excludedApplications;
    std::vector<ShareableWindow> exceptedWindows;
    bool includesMenuBar = true;
};

enum class PixelFormat { BGRA32 };
enum class CaptureColorSpace { SRGB };

struct CaptureConfiguration {
    int width = 0; // pixels of the delivered frames
    int height = 0;
    PixelFormat pixelFormat = PixelFormat::BGRA32;
    CaptureColorSpace colorSpace = CaptureColorSpace::SRGB;
    double minimumFrameInterval = 1.0 / 60; // seconds
    int queueDepth = 3;                     // frames that may be held at once
    bool capturesAudio = false;
    bool showsCursor = true;
    bool operator==(const CaptureConfiguration&) const = default;
};

// One captured picture: 32-bit pixels, blue, green, red and a fourth byte in memory order (a
// native 0x--RRGGBB word on a little-endian machine), rows top to bottom. A screen is opaque:
// the fourth byte means nothing. Its memory stays valid as long as someone holds it; the
// capture reuses it only once nobody does.
struct FrameBuffer {
    int width = 0;
    int height = 0;
    std::size_t bytesPerRow = 0;
    FramePixels pixels;
    // Where the picture differs from the one delivered before it, in its own pixels; none
    // when that is not known (all of it may differ).
    std::optional<std::vector<Rect>> changes;
    // Where the display server can show the picture itself; none where only its pixels can.
    std::shared_ptr<FrameShowing> showing;
};
using FrameRef = std::shared_ptr<const FrameBuffer>;

enum class CaptureOutputType { Screen, Audio };

// What a frame reports about the display it shows.
namespace framestatus {
constexpr int kComplete = 0;  // a new picture
constexpr int kIdle = 1;      // nothing changed since the last picture
constexpr int kBlank = 2;     // the display shows nothing
constexpr int kSuspended = 3; // the capture is paused
constexpr int kStarted = 4;   // the first picture
constexpr int kStopped = 5;   // the capture stopped
} // namespace framestatus

struct CaptureSample {
    CaptureOutputType type = CaptureOutputType::Screen;
    bool valid = true;
    // The status entry of the frame's first attachment; none when the frame has no
    // attachments. Missing or of another type when the frame says nothing readable.
    std::optional<Value> status;
    FrameRef image; // none for frames without a picture
};

// One capture of a display. Completions and samples arrive on the main thread, on a later
// turn, never inside the call that asked for them.
class CaptureStream {
public:
    using Completion = std::function<void(std::optional<CaptureError>)>;
    using SampleHandler = std::function<void(const CaptureSample&)>;

    virtual ~CaptureStream() = default;
    virtual std::optional<CaptureError> addScreenOutput(SampleHandler handler) = 0;
    virtual std::optional<CaptureError> removeScreenOutput() = 0;
    virtual void startCapture(Completion done) = 0;
    virtual void updateConfiguration(const CaptureConfiguration& configuration, Completion done) = 0;
    virtual void stopCapture(Completion done) = 0;
};

// The screen-capture service.
class ScreenCapture {
public:
    using ContentHandler = std::function<void(std::optional<ShareableContent>, std::optional<CaptureError>)>;
    // Called on the main thread when a running stream stops by itself.
    using StopHandler = std::function<void(const CaptureError&)>;

    virtual ~ScreenCapture() = default;
    // Whether this process may record the screen, without asking.
    virtual bool preflightAccess() = 0;
    // Asks the person; whether access is granted now.
    virtual bool requestAccess() = 0;
    virtual void shareableContent(bool excludeDesktopWindows, bool onScreenWindowsOnly, ContentHandler done) = 0;
    virtual std::shared_ptr<CaptureStream> makeStream(const CaptureFilter& filter,
                                                      const CaptureConfiguration& configuration,
                                                      StopHandler stopped) = 0;
};

} // namespace vantile::platform

#pragma once

#include "platform/screen_capture.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace vantile::platform::pipewire {

// Where the video comes from: a node of a PipeWire remote, which a compositor's screencast
// hands out (its node, and perhaps a remote of its own as a file descriptor).
struct StreamSource {
    // The remote the compositor opened for this client; -1: connect to `remote` instead. The
    // stream owns it from the call on.
    int fd = -1;
    // The remote's name or socket path; empty: the user's default remote.
    std::string remote;
    std::uint32_t node = 0;
    // The size to ask for: where the producer offers a range this is the size (a virtual
    // screen's mode), where it offers one size that one is taken.
    int width = 0;
    int height = 0;
    // Accepts no other size.
    bool fixedSize = false;
    // Frames per second at most.
    double rate = 30;
};

// A consumer of one raw video stream of PipeWire, written against the stream alone: it
// negotiates 32-bit BGRx/BGRA frames in shared memory (MemFd or MemPtr), reads the damage and
// pointer metadata where the producer offers them, and makes frames of the configured size
// out of what changed (the pool of FrameAssembler, a copy of the picture kept between
// frames). Everything PipeWire does runs on one thread of the stream's own (a PipeWire thread
// loop); frames, the negotiated size and the end reach the handlers on the main thread, on a
// later turn of its event loop. A producer that shows nothing new sends nothing, and then the
// last frame stays.
class PipeWireStream {
public:
    struct Handlers {
        // Every frame with a picture: status started for the first, complete after.
        std::function<void(const CaptureSample&)> frame;
        // The size the producer and the stream agreed on, each time it is agreed.
        std::function<void(int width, int height)> negotiated;
        // The stream ended by itself: the remote went, the producer's node went, or an error.
        std::function<void(const CaptureError&)> ended;
    };

    // None, with the failure in `error`, where the remote cannot be reached.
    static std::unique_ptr<PipeWireStream> open(const StreamSource& source, const CaptureConfiguration& delivery,
                                                 Handlers handlers, CaptureError* error);
    ~PipeWireStream();
    PipeWireStream(const PipeWireStream&) = delete;
    PipeWireStream& operator=(const PipeWireStream&) = delete;

    // The size, rate, pool depth and pointer of the frames made from now on.
    void configure(const CaptureConfiguration& delivery);

    struct State;

private:
    PipeWireStream() = default;
    std::shared_ptr<State> state_;
};

// The pointer's bitmap of a stream's metadata as premultiplied ARGB words (0xAARRGGBB), from a
// bitmap of 8-bit channels in `format` (SPA_VIDEO_FORMAT_RGBA, BGRA, ARGB or ABGR, all
// premultiplied) `stride` bytes a row apart; none for another format.
std::optional<std::vector<std::uint32_t>> pointerWords(std::uint32_t format, const std::uint8_t* bytes, int width,
                                                       int height, int stride);

} // namespace vantile::platform::pipewire

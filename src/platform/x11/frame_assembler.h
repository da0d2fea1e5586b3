#pragma once

#include "platform/screen_capture.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace vantile::platform::x11 {

// A rectangle of whole pixels.
struct PixelRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool empty() const { return width <= 0 || height <= 0; }
    bool operator==(const PixelRect&) const = default;
};

// The pointer as it is drawn over the picture: premultiplied ARGB words, its top left corner
// in the area's pixels. The server's serial names its shape.
struct PointerPicture {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    std::uint32_t serial = 0;
    std::vector<std::uint32_t> pixels;
    bool sameAs(const PointerPicture& other) const
    {
        return x == other.x && y == other.y && width == other.width && height == other.height && serial == other.serial;
    }
};

// The frames of one capture run, made from a screen area that changes in parts. It keeps a
// copy of the area, taken part by part as the server reports damage (or one that the server
// writes into itself, in shared memory), and brings a frame
// buffer that comes back to the pool up to date only where the area changed since that buffer
// was last filled. A frame that would show nothing new is not made at all. Each frame tells
// where it differs from the frame made before it, so that a view repaints only that.
// One thread only.
class FrameAssembler {
public:
    // Starts over with an area of that size whose picture is not known yet. Its copy is
    // `inPlace` where given (rows `width` words apart, written by its owner, who reports the
    // parts with `wroteInPlace`), else memory of its own filled through `take`.
    void reset(int width, int height, const std::uint32_t* inPlace = nullptr);
    int width() const { return width_; }
    int height() const { return height_; }
    // Whether the whole area must be read (after a reset).
    bool wantsWhole() const { return wantsWhole_; }

    // New pixels for a part of the area, rows `stride` words apart; whether any of them
    // differs from the picture kept so far. Parts outside the area are cut to it.
    bool take(const PixelRect& part, const std::uint32_t* pixels, std::size_t stride);

    // The owner of the copy wrote new pixels to that part of it. They count as changed: a
    // frame that shows them follows.
    void wroteInPlace(const PixelRect& part);

    // Whether a frame of that size with that pointer would show anything the last frame
    // made did not.
    bool due(int width, int height, const std::optional<PointerPicture>& pointer) const;

    // The next frame at that size with the pointer drawn in; none while all `depth` buffers
    // of the pool are held.
    std::shared_ptr<FrameBuffer> frame(int width, int height, int depth, const std::optional<PointerPicture>& pointer);

    // For tests: the frame pixels written so far.
    std::uint64_t writtenPixels() const { return written_; }

private:
    struct Slot {
        std::shared_ptr<FrameBuffer> buffer;
        std::uint64_t version = 0; // of the area it shows; 0: nothing
        std::optional<PixelRect> pointer; // where it shows the pointer, in frame pixels
    };
    struct Change {
        std::uint64_t version = 0;
        PixelRect part; // of the area
    };

    // The area parts changed after `version`; none when that is too old to tell.
    std::optional<std::vector<PixelRect>> changesSince(std::uint64_t version) const;
    PixelRect toFrame(const PixelRect& part) const;
    void fill(FrameBuffer& frame, const PixelRect& rect);
    std::optional<PixelRect> drawPointer(FrameBuffer& frame, const PointerPicture& pointer);
    void prune();
    void changed(const PixelRect& part);

    int width_ = 0;
    int height_ = 0;
    bool wantsWhole_ = true;
    std::vector<std::uint32_t> own_;
    // The copy of the area: `own_`, or the owner's memory.
    const std::uint32_t* area_ = nullptr;
    std::uint64_t version_ = 0;
    std::vector<Change> changes_;
    std::vector<Slot> pool_;
    int frameWidth_ = 0;
    int frameHeight_ = 0;
    // Which source pixels each frame pixel takes its mean of, for the pool's frame size.
    std::vector<int> columns_;
    std::vector<int> rows_;
    // The last frame made.
    std::uint64_t madeVersion_ = 0;
    std::optional<PixelRect> madePointerRect_;
    std::optional<PointerPicture> madePointer_;
    std::uint64_t written_ = 0;
};

} // namespace vantile::platform::x11

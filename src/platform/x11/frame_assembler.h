#pragma once

#include "platform/screen_capture.h"

#include <cstddef>
#include <cstdint>
#include <functional>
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
// Frames of the area's own size can also be written by the server straight into their
// buffers: then nothing is copied at all, and the owner has each buffer it claims brought up
// to date where it is behind.
// One thread only.
class FrameAssembler {
public:
    // Starts over with an area of that size whose picture is not known yet. Its copy is
    // `inPlace` where given (rows `width` words apart, written by its owner, who reports the
    // parts with `wroteInPlace`), else memory of its own filled through `take`.
    void reset(int width, int height, const std::uint32_t* inPlace = nullptr);

    // Gives buffer `index` of the pool (its size set) memory the owner's server can write;
    // false when there is none.
    using BufferMemory = std::function<bool(std::size_t index, FrameBuffer& buffer)>;
    // Starts over with frames of the area's size that the owner writes: it reports the parts
    // of the area that change with `wroteInPlace`, claims a buffer, writes the parts the claim
    // names into it, says so with `written`, and then has its frame made.
    void reset(int width, int height, BufferMemory memory);

    // For a frame the owner writes: the buffer nobody holds that is least behind, and the
    // parts of the area (each pixel once) it must write there; none while all `depth` buffers
    // are held or there is no memory for another. The buffer stays the owner's until `written`.
    struct Claim {
        std::size_t buffer = 0;
        std::vector<PixelRect> parts;
    };
    std::optional<Claim> claim(int depth);
    // The claimed buffer shows the area as it was when claimed.
    void written();
    // Forgets a claim whose parts were not written.
    void unclaim();
    int width() const { return width_; }
    int height() const { return height_; }
    // Whether the whole area must be read (after a reset).
    bool wantsWhole() const { return wantsWhole_; }

    // New pixels for a part of the area, rows `stride` words apart; whether any of them
    // differs from the picture kept so far. Parts outside the area are cut to it.
    bool take(const PixelRect& part, const std::uint32_t* pixels, std::size_t stride);

    // The owner of the copy wrote new pixels to that part of it (or, where it writes the
    // buffers, that part of the area changed). They count as changed: a frame that shows them
    // follows.
    void wroteInPlace(const PixelRect& part);

    // Whether a frame of that size with that pointer would show anything the last frame
    // made did not.
    bool due(int width, int height, const std::optional<PointerPicture>& pointer) const;

    // The next frame at that size with the pointer drawn in; none while all `depth` buffers
    // of the pool are held (where the owner writes the buffers: none until one it claimed was
    // written, or at another size).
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
    void fillLargeBoxes(FrameBuffer& frame, const PixelRect& rect);
    // Of the buffers nobody holds, the one least behind (the least to bring up to date); none
    // while all are held.
    Slot* leastBehind();
    static std::shared_ptr<FrameBuffer> newBuffer(int width, int height);
    // A frame in the buffer the owner wrote last.
    std::shared_ptr<FrameBuffer> writtenFrame(int width, int height, const std::optional<PointerPicture>& pointer);
    // Where the frame about to be made differs from the last one, in frame pixels; none when
    // that is not known.
    std::optional<std::vector<Rect>> differencesFromMade() const;
    // Makes the slot's buffer the next frame: draws the pointer in and notes what it shows.
    std::shared_ptr<FrameBuffer> finish(Slot& slot, std::optional<std::vector<Rect>> differences,
                                        const std::optional<PointerPicture>& pointer);
    std::optional<PixelRect> drawPointer(FrameBuffer& frame, const PointerPicture& pointer);
    void prune();
    void changed(const PixelRect& part);

    int width_ = 0;
    int height_ = 0;
    bool wantsWhole_ = true;
    std::vector<std::uint32_t> own_;
    // The copy of the area: `own_`, or the owner's memory.
    const std::uint32_t* area_ = nullptr;
    // Where the owner writes the buffers.
    BufferMemory memory_;
    std::optional<std::size_t> claimed_;
    std::uint64_t claimedVersion_ = 0;
    std::uint64_t version_ = 0;
    std::vector<Change> changes_;
    std::vector<Slot> pool_;
    int frameWidth_ = 0;
    int frameHeight_ = 0;
    // Which source pixels each frame pixel takes its mean of, for the pool's frame size.
    std::vector<int> columns_;
    std::vector<int> rows_;
    // The sums of one frame row's source columns, kept between fills.
    std::vector<std::uint64_t> columnSums_;
    // The last frame made.
    std::uint64_t madeVersion_ = 0;
    std::optional<PixelRect> madePointerRect_;
    std::optional<PointerPicture> madePointer_;
    std::uint64_t written_ = 0;
};

} // namespace vantile::platform::x11

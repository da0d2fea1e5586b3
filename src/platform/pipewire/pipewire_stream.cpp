/*
 * Receives a display's picture over a PipeWire stream and turns its buffers into frames for the
 * main thread. PipeWireStream::open builds a private thread loop, connects, and asks for raw BGRx
 * or BGRA video. From then on, State's methods run on that loop's thread, driven by the stream
 * callbacks and one timer, while configure changes the delivery settings under the loop's lock.
 * Each newest buffer is either lent whole to the view, when its size fits and no pointer must be
 * drawn, or copied by its changed parts into a FrameAssembler. Handlers run on the main thread
 * through weak references, and never after the stream is closed.
 */
#include "platform/pipewire/pipewire_stream.h"

#include "platform/display_services.h"
#include "platform/x11/frame_assembler.h"

#include <QCoreApplication>
#include <QMetaObject>

// The library's headers are C: compound literals and statement expressions.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpedantic"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wold-style-cast"
#ifdef __clang__
#pragma GCC diagnostic ignored "-Wgnu-statement-expression"
#pragma GCC diagnostic ignored "-Wc99-extensions"
#pragma GCC diagnostic ignored "-Wgnu-zero-variadic-macro-arguments"
#endif
#include <pipewire/pipewire.h>
#include <spa/buffer/meta.h>
#include <spa/param/video/format-utils.h>
#include <spa/pod/builder.h>
#include <spa/utils/result.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

namespace vantile::platform::pipewire {

using x11::FrameAssembler;
using x11::PixelRect;
using x11::PointerPicture;
using Clock = std::chrono::steady_clock;

namespace {

// The largest side either way that a stream is asked for.
constexpr int kLargestSide = 16384;
// A frame may come this share of an interval early and still be taken.
constexpr double kEarly = 0.25;

// The sentences handed to the ended handler: one for a lost connection, one for a stream that
// stopped.
CaptureError remoteLost() { return {kFailure, "The connection to PipeWire, which carries the display's picture, was lost."}; }
CaptureError streamEnded() { return {kFailure, "The desktop stopped sending the display's picture."}; }

// Runs work on the main thread, on a later turn of its event loop.
void toMain(std::function<void()> work)
{
    // With no application object the work is dropped: it never runs, and anything it captured is
    // released on the calling thread.
    if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, std::move(work), Qt::QueuedConnection);
}

// Lets go of a frame on the main thread, where the frames a view holds are let go of too: a
// lent buffer goes back to its stream from there.
void releaseOnMain(FrameRef frame)
{
    // The empty lambda only carries the last reference across; an empty frame is not posted at
    // all.
    if (frame)
        toMain([frame = std::move(frame)] {});
}

// pw_init runs once per process, however many streams are opened and from whichever threads.
void initialise()
{
    static std::once_flag once;
    std::call_once(once, [] { pw_init(nullptr, nullptr); });
}

spa_rectangle rectangle(int width, int height) { return spa_rectangle{std::uint32_t(width), std::uint32_t(height)}; }
spa_fraction fraction(std::uint32_t num, std::uint32_t denom) { return spa_fraction{num, denom}; }

// What the stream accepts: raw BGRx or BGRA video of the size asked for (or any size), at
// most the rate asked for.
const spa_pod* formatParam(spa_pod_builder& b, const StreamSource& source)
{
    // Sizes are kept between 1 and the largest side: a width of 0 asks for 1, and one of 20000
    // asks for 16384.
    const int width = std::clamp(source.width, 1, kLargestSide);
    const int height = std::clamp(source.height, 1, kLargestSide);
    spa_rectangle size = rectangle(width, height);
    spa_rectangle least = rectangle(1, 1);
    spa_rectangle most = rectangle(kLargestSide, kLargestSide);
    // The rate is clamped to 1..1000 and truncated to whole frames per second: 59.94 becomes 59.
    const auto rate = std::uint32_t(std::clamp(source.rate, 1.0, 1000.0));
    spa_fraction none = fraction(0, 1);
    spa_fraction fastest = fraction(rate, 1);
    spa_pod_frame f;
    spa_pod_builder_push_object(&b, &f, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat);
    // The enum choice lists the default first, then the alternatives, so BGRx is preferred and
    // BGRA is accepted.
    spa_pod_builder_add(&b, SPA_FORMAT_mediaType, SPA_POD_Id(SPA_MEDIA_TYPE_video), SPA_FORMAT_mediaSubtype,
                        SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw), SPA_FORMAT_VIDEO_format,
                        SPA_POD_CHOICE_ENUM_Id(3, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRA), 0);
    // A fixed size is offered alone; otherwise the size asked for is only the default within 1x1
    // up to the largest side.
    if (source.fixedSize)
        spa_pod_builder_add(&b, SPA_FORMAT_VIDEO_size, SPA_POD_Rectangle(&size), 0);
    else
        spa_pod_builder_add(&b, SPA_FORMAT_VIDEO_size, SPA_POD_CHOICE_RANGE_Rectangle(&size, &least, &most), 0);
    // The framerate is given as 0/1, and the maximum rate as a range from 0/1 up to the rate asked
    // for, defaulting to the latter.
    spa_pod_builder_add(&b, SPA_FORMAT_VIDEO_framerate, SPA_POD_Fraction(&none), SPA_FORMAT_VIDEO_maxFramerate,
                        SPA_POD_CHOICE_RANGE_Fraction(&fastest, &none, &fastest), 0);
    return static_cast<const spa_pod*>(spa_pod_builder_pop(&b, &f));
}

// One metadata request: a single size when least equals most, else a range with size as its
// default.
const spa_pod* metaParam(spa_pod_builder& b, std::uint32_t type, int size, int least, int most)
{
    spa_pod_frame f;
    spa_pod_builder_push_object(&b, &f, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta);
    if (least == most)
        spa_pod_builder_add(&b, SPA_PARAM_META_type, SPA_POD_Id(type), SPA_PARAM_META_size, SPA_POD_Int(size), 0);
    else
        spa_pod_builder_add(&b, SPA_PARAM_META_type, SPA_POD_Id(type), SPA_PARAM_META_size,
                            SPA_POD_CHOICE_RANGE_Int(size, least, most), 0);
    return static_cast<const spa_pod*>(spa_pod_builder_pop(&b, &f));
}

// Buffers in memory this process can read; the header, the damage and the pointer with them.
std::vector<const spa_pod*> bufferParams(spa_pod_builder& b)
{
    std::vector<const spa_pod*> params;
    spa_pod_frame f;
    spa_pod_builder_push_object(&b, &f, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers);
    // Two to sixteen buffers, eight by default, each a single block of data type MemFd or MemPtr.
    spa_pod_builder_add(&b, SPA_PARAM_BUFFERS_buffers, SPA_POD_CHOICE_RANGE_Int(8, 2, 16), SPA_PARAM_BUFFERS_blocks,
                        SPA_POD_Int(1), SPA_PARAM_BUFFERS_dataType,
                        SPA_POD_CHOICE_FLAGS_Int((1 << SPA_DATA_MemFd) | (1 << SPA_DATA_MemPtr)), 0);
    params.push_back(static_cast<const spa_pod*>(spa_pod_builder_pop(&b, &f)));
    // The header is asked for at its exact size; picture reads its corrupted flag.
    const int header = int(sizeof(spa_meta_header));
    params.push_back(metaParam(b, SPA_META_Header, header, header, header));
    const int region = int(sizeof(spa_meta_region));
    // Room for one to sixteen damage regions, sixteen by default.
    params.push_back(metaParam(b, SPA_META_VideoDamage, region * 16, region, region * 16));
    // Cursor metadata holds both headers plus a square bitmap at four bytes a pixel. So cursor(64)
    // has 64*64*4 = 16384 pixel bytes beyond the headers, and sides from 1 to 256 are allowed.
    const auto cursor = [](int side) {
        return int(sizeof(spa_meta_cursor) + sizeof(spa_meta_bitmap)) + side * side * 4;
    };
    params.push_back(metaParam(b, SPA_META_Cursor, cursor(64), cursor(1), cursor(256)));
    return params;
}

} // namespace

// Turns a pointer bitmap into one 0xAARRGGBB word per pixel, row by row, dropping any padding at
// the end of each row. Only the four formats with alpha are read. Any other format, a non-positive
// size, a stride shorter than four bytes a pixel, or null bytes give nullopt.
std::optional<std::vector<std::uint32_t>> pointerWords(std::uint32_t format, const std::uint8_t* bytes, int width,
                                                       int height, int stride)
{
    // Where alpha, red, green and blue sit in a pixel's four bytes.
    int a = 0, r = 0, g = 0, bl = 0;
    switch (format) {
    case SPA_VIDEO_FORMAT_RGBA:
        r = 0, g = 1, bl = 2, a = 3;
        break;
    case SPA_VIDEO_FORMAT_BGRA:
        bl = 0, g = 1, r = 2, a = 3;
        break;
    case SPA_VIDEO_FORMAT_ARGB:
        a = 0, r = 1, g = 2, bl = 3;
        break;
    case SPA_VIDEO_FORMAT_ABGR:
        a = 0, bl = 1, g = 2, r = 3;
        break;
    default:
        return std::nullopt;
    }
    if (width <= 0 || height <= 0 || stride < width * 4 || !bytes)
        return std::nullopt;
    // Sizes and indices are computed in size_t, so width * height cannot overflow int.
    std::vector<std::uint32_t> words(std::size_t(width) * std::size_t(height));
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* row = bytes + std::size_t(y) * std::size_t(stride);
        for (int x = 0; x < width; ++x) {
            const std::uint8_t* p = row + std::size_t(x) * 4;
            // Example in BGRA: bytes 10 20 30 FF give b = 10, g = 20, r = 30, a = FF, so the word
            // is 0xFF302010.
            words[std::size_t(y) * std::size_t(width) + std::size_t(x)] =
                std::uint32_t(p[a]) << 24 | std::uint32_t(p[r]) << 16 | std::uint32_t(p[g]) << 8 | std::uint32_t(p[bl]);
        }
    }
    return words;
}

namespace {

// Memory of a buffer mapped by this stream.
struct Mapping {
    // Owns one mmap region and unmaps it when its last owner goes. It is not copyable, so the
    // region is unmapped once. It is shared through shared_ptr between a buffer's hold and any
    // frames lent from that buffer.
    Mapping(void* base, std::size_t length) : base(base), length(length) { }
    ~Mapping() { ::munmap(base, length); }
    Mapping(const Mapping&) = delete;
    Mapping& operator=(const Mapping&) = delete;
    void* base;
    std::size_t length;
};

// What the stream keeps with each buffer: its own mapping, and whether the buffer is gone.
struct BufferHold {
    std::shared_ptr<Mapping> mapping;
    // Shared with every loan of the buffer, so a loan that comes back after the buffer was removed
    // knows not to queue it.
    std::shared_ptr<bool> gone = std::make_shared<bool>(false);
};

} // namespace

// Everything a stream shares between its thread loop, the main thread and lent frames. It is kept
// in a shared_ptr whose deleter tears PipeWire down, while callbacks and loans hold only weak
// references.
struct PipeWireStream::State {
    pw_thread_loop* loop = nullptr;
    pw_context* context = nullptr;
    pw_core* core = nullptr;
    pw_stream* stream = nullptr;
    // A one-shot timer on the loop, armed by tooSoon, by configure and by returning loans.
    spa_source* timer = nullptr;
    spa_hook coreListener{};
    spa_hook streamListener{};
    StreamSource source;
    Handlers handlers; // main thread
    // Set by ~PipeWireStream; queued calls check it, so no handler runs once the stream is closed.
    std::atomic<bool> closed{false};
    // Lets methods hand weak references to queued calls and loans.
    std::weak_ptr<State> self;
    // Whether anyone takes frames: a stream without a frame handler only keeps its producer going.
    bool pictures = true;

    // Set under the loop's lock.
    CaptureConfiguration delivery;

    // The loop's thread only.
    FrameAssembler frames;
    int width = 0;
    int height = 0;
    // Set once the stream has been paused or streaming, so a later drop to unconnected counts as
    // the stream ending.
    bool connected = false;
    // The ended handler is told once, whatever ends the stream first.
    bool ended = false;
    // The next frame delivered is marked as the start; set again on each new format.
    bool first = true;
    bool pending = false; // a change not shown yet
    // When the next frame is due; tooSoon checks it and deliver moves it on.
    Clock::time_point next{};
    std::optional<PointerPicture> pointer;
    bool pointerShown = false;
    // Each pointer bitmap taken, including an emptied one, gets the next serial.
    std::uint32_t pointerSerial = 0;

    // ---- on the loop's thread ----

    void end(const CaptureError& error)
    {
        if (ended)
            return;
        ended = true;
        // The error is copied into the call, since the state may be gone or closed by the time it
        // runs.
        toMain([weak = self, error] {
            if (auto s = weak.lock(); s && !s->closed && s->handlers.ended)
                s->handlers.ended(error);
        });
    }

    // A failed parse or a zero side is ignored. Otherwise everything built for the old size is
    // dropped before the new size is announced.
    void negotiated(const spa_pod* param)
    {
        spa_video_info_raw info{};
        if (spa_format_video_raw_parse(param, &info) < 0 || !info.size.width || !info.size.height)
            return;
        width = int(info.size.width);
        height = int(info.size.height);
        // The assembler starts empty at the new size, and missed becomes unknown, so the next copy
        // takes the whole picture.
        frames.reset(width, height);
        first = true;
        pending = false;
        lent = false;
        // The frame lent last no longer matches, so it is let go of on the main thread.
        releaseOnMain(std::exchange(lastLent, nullptr));
        missed.reset();
        toMain([weak = self, w = width, h = height] {
            if (auto s = weak.lock(); s && !s->closed && s->handlers.negotiated)
                s->handlers.negotiated(w, h);
        });
        // Buffer and metadata requests are sent once the format is fixed; all four are built in
        // this one 1024-byte buffer.
        std::uint8_t memory[1024];
        spa_pod_builder b = SPA_POD_BUILDER_INIT(memory, sizeof memory);
        std::vector<const spa_pod*> params = bufferParams(b);
        pw_stream_update_params(stream, params.data(), std::uint32_t(params.size()));
    }

    // The pointer a buffer's metadata tells of, if it tells.
    void readPointer(spa_buffer* buffer)
    {
        // A buffer without cursor metadata leaves the pointer as it was; any cursor metadata marks
        // a change to show.
        auto* c = static_cast<spa_meta_cursor*>(spa_buffer_find_meta_data(buffer, SPA_META_Cursor, sizeof(spa_meta_cursor)));
        if (!c)
            return;
        pending = true;
        // Invalid metadata hides the pointer; its bitmap and position are kept for when it shows
        // again.
        if (!spa_meta_cursor_is_valid(c)) {
            pointerShown = false;
            return;
        }
        pointerShown = true;
        // A bitmap offset below the cursor header's size means no bitmap block, so the bitmap and
        // hot spot kept from before still apply.
        if (c->bitmap_offset >= sizeof(spa_meta_cursor)) {
            const auto* bitmap = SPA_PTROFF(c, c->bitmap_offset, const spa_meta_bitmap);
            PointerPicture p = pointer.value_or(PointerPicture{});
            // format 0 keeps the old bitmap, and a bad offset or empty size clears it under a new
            // serial. A bitmap that pointerWords cannot read also leaves the old one in place.
            if (bitmap->format == 0) {
                // No new bitmap.
            } else if (bitmap->offset < sizeof(spa_meta_bitmap) || !bitmap->size.width || !bitmap->size.height) {
                p.width = p.height = 0;
                p.pixels.clear();
                p.serial = ++pointerSerial;
            } else if (auto words = pointerWords(bitmap->format, SPA_PTROFF(bitmap, bitmap->offset, const std::uint8_t),
                                                 int(bitmap->size.width), int(bitmap->size.height), bitmap->stride)) {
                p.width = int(bitmap->size.width);
                p.height = int(bitmap->size.height);
                p.pixels = std::move(*words);
                p.serial = ++pointerSerial;
            }
            // The hot spot is updated whenever a bitmap block is present, even if its pixels were
            // not taken.
            hotspot = {c->hotspot.x, c->hotspot.y};
            pointer = std::move(p);
        }
        // The hot spot is where the position points, inside the bitmap.
        if (pointer) {
            // Example: position (100, 50) with hot spot (4, 2) puts the bitmap's corner at (96,
            // 48).
            pointer->x = c->position.x - hotspot.first;
            pointer->y = c->position.y - hotspot.second;
        }
    }

    // The picture a buffer holds: its rows, and where it changed (none: all of it may have).
    struct Picture {
        const std::uint32_t* pixels = nullptr;
        std::size_t stride = 0; // bytes
        std::optional<std::vector<PixelRect>> damage;
    };
    // nullopt for a buffer marked corrupted, one with no data block, or one that comes before a
    // format is known. Nothing is copied: pixels points into the buffer.
    std::optional<Picture> picture(spa_buffer* buffer) const
    {
        auto* header = static_cast<spa_meta_header*>(spa_buffer_find_meta_data(buffer, SPA_META_Header, sizeof(spa_meta_header)));
        if ((header && (header->flags & SPA_META_HEADER_FLAG_CORRUPTED)) || buffer->n_datas < 1 || width <= 0)
            return std::nullopt;
        const spa_data& d = buffer->datas[0];
        if (!d.data || !d.chunk || d.chunk->size == 0 || (d.chunk->flags & SPA_CHUNK_FLAG_CORRUPTED))
            return std::nullopt;
        // A stride of 0 means the rows are packed at width * 4 bytes.
        const std::size_t stride = d.chunk->stride > 0 ? std::size_t(d.chunk->stride) : std::size_t(width) * 4;
        // The chunk offset is taken modulo maxsize, and is 0 when maxsize is 0.
        const std::size_t offset = d.maxsize ? d.chunk->offset % d.maxsize : 0;
        // Rows must be whole words, and the last row must end inside the block. At 1920x1080 with
        // stride 7680 and offset 0, 7680 * 1079 + 7680 = 8294400 bytes must not exceed maxsize.
        if (stride % 4 || stride < std::size_t(width) * 4
            || offset + stride * std::size_t(height - 1) + std::size_t(width) * 4 > d.maxsize)
            return std::nullopt;
        Picture p;
        p.pixels = reinterpret_cast<const std::uint32_t*>(static_cast<const std::uint8_t*>(d.data) + offset);
        p.stride = stride;
        // Damage metadata, when present, gives a list, and an empty list means nothing changed;
        // the first invalid region ends it. With no damage metadata, damage stays unset, meaning
        // all of it may have changed.
        if (const spa_meta* damage = spa_buffer_find_meta(buffer, SPA_META_VideoDamage)) {
            p.damage.emplace();
            spa_meta_region* region;
            spa_meta_for_each(region, damage)
            {
                if (!spa_meta_region_is_valid(region))
                    break;
                p.damage->push_back({region->region.position.x, region->region.position.y,
                                     int(region->region.size.width), int(region->region.size.height)});
            }
        }
        return p;
    }

    // Where the buffers passed over changed: added to what the next picture must bring.
    void passedOver(const std::optional<Picture>& p)
    {
        if (!p)
            return;
        // A skipped picture's damage joins missed only when both are known; otherwise missed
        // becomes unknown, and the next copy or lend treats the whole picture as changed. A buffer
        // with no readable picture adds nothing.
        if (p->damage && missed)
            missed->insert(missed->end(), p->damage->begin(), p->damage->end());
        else
            missed.reset();
    }

    void process()
    {
        // The newest buffer shows the picture; the others only tell what changed on the way.
        pw_buffer* newest = nullptr;
        // Every queued buffer is taken now. Each one overtaken by a newer one goes straight back
        // to the producer after its pointer and damage are read.
        while (pw_buffer* b = pw_stream_dequeue_buffer(stream)) {
            if (newest)
                passOver(newest);
            newest = b;
        }
        if (!newest)
            return;
        // A buffer held back for its time is overtaken by the newest too.
        if (waiting)
            passOver(std::exchange(waiting, nullptr));
        consume(newest);
    }

    void passOver(pw_buffer* b)
    {
        // Without a frame handler nothing is read; the buffer only goes back.
        if (pictures) {
            readPointer(b->buffer);
            passedOver(picture(b->buffer));
        }
        pw_stream_queue_buffer(stream, b);
    }

    bool pointerDrawn(const CaptureConfiguration& c) const
    {
        return c.showsCursor && pointerShown && pointer && !pointer->pixels.empty();
    }

    // Whether the view can be handed the buffer itself: a picture of the size asked for, in
    // memory this stream mapped on its own (so that it outlives the stream), with no pointer to
    // draw in.
    const BufferHold* lendable(pw_buffer* b, const CaptureConfiguration& c) const
    {
        // added gives every buffer a hold. A hold without its own mapping (the buffer is not
        // MemFd, or mmap failed) cannot be lent.
        const auto* hold = static_cast<const BufferHold*>(b->user_data);
        // A configured width or height of 0 or less means the stream's own size.
        const bool size = (c.width <= 0 || c.width == width) && (c.height <= 0 || c.height == height);
        return hold && hold->mapping && size && !pointerDrawn(c) ? hold : nullptr;
    }

    void consume(pw_buffer* b)
    {
        if (!pictures) {
            pw_stream_queue_buffer(stream, b);
            return;
        }
        readPointer(b->buffer);
        const std::optional<Picture> p = picture(b->buffer);
        // A copy, so one setting is used for the whole of this buffer.
        const CaptureConfiguration c = delivery;
        if (p && lendable(b, c)) {
            pending = true;
            // Shown when its time comes, or when the view gives a buffer back, unless a newer
            // picture comes first.
            if (tooSoon(c) || loans >= std::max(1, c.queueDepth)) {
                waiting = b;
                return;
            }
            lend(b, *p);
            return;
        }
        // The copy path also runs for a buffer whose picture could not be read, so a pointer
        // change alone can still make a frame.
        if (p)
            keep(*p);
        // Once copied, the buffer goes back to the producer before the frame is made.
        pw_stream_queue_buffer(stream, b);
        makeFrame();
    }

    // The copy path: the picture's changed parts into the pool's copy of it.
    void keep(const Picture& p)
    {
        // After lent frames the copy is behind: it starts again from this picture.
        if (lent) {
            // The assembler missed every lent picture, so it restarts at full size and takes this
            // picture whole.
            frames.reset(width, height);
            lent = false;
            releaseOnMain(std::exchange(lastLent, nullptr));
            missed.reset();
        }
        std::vector<PixelRect> parts{PixelRect{0, 0, width, height}};
        // Only the damaged and missed parts are copied, unless either is unknown or the assembler
        // needs a whole picture.
        if (p.damage && missed && !frames.wantsWhole()) {
            parts = *p.damage;
            parts.insert(parts.end(), missed->begin(), missed->end());
        }
        for (const PixelRect& part : parts)
            frames.take(part, p.pixels, p.stride / 4);
        // From here on, the damage of overtaken buffers is counted again.
        missed.emplace();
        pending = true;
    }

    // Hands the buffer itself to the view; it comes back to the producer once nobody holds it.
    void lend(pw_buffer* b, const Picture& p)
    {
        const auto* hold = static_cast<const BufferHold*>(b->user_data);
        struct Lent {
            std::shared_ptr<Mapping> mapping;
            std::shared_ptr<bool> gone;
            pw_buffer* buffer;
            std::weak_ptr<State> state;
        };
        // The loan keeps the mapping alive and reaches the state only weakly, so a frame can
        // outlive both the buffer and the stream.
        auto* loan = new Lent{hold->mapping, hold->gone, b, self};
        // Runs wherever the last holder lets go. Under the loop's lock it counts the loan back and
        // returns the buffer to the producer, unless the buffer was removed or the stream is gone.
        std::shared_ptr<const void> owner(loan, [](const Lent* l) {
            if (auto s = l->state.lock()) {
                pw_thread_loop_lock(s->loop);
                --s->loans;
                if (!*l->gone && s->stream)
                    pw_stream_queue_buffer(s->stream, l->buffer);
                // A picture held back for want of a buffer goes now.
                if (s->waiting) {
                    // A 1 ns one-shot makes onTimer retry the waiting buffer at once on the loop's
                    // thread.
                    timespec soon{0, 1};
                    pw_loop_update_timer(pw_thread_loop_get_loop(s->loop), s->timer, &soon, nullptr, false);
                }
                pw_thread_loop_unlock(s->loop);
            }
            // The loan is deleted whether or not the state still exists.
            delete l;
        });
        ++loans;
        const spa_data& d = b->buffer->datas[0];
        const std::size_t offset = d.maxsize ? d.chunk->offset % d.maxsize : 0;
        auto frame = std::make_shared<FrameBuffer>();
        frame->width = width;
        frame->height = height;
        frame->bytesPerRow = p.stride;
        // The mapping starts at file offset 0, so mapoffset is added before the chunk offset.
        auto* words = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(hold->mapping->base) + d.mapoffset + offset);
        // The frame's pixels are the mapped memory itself: stride / 4 words a row for every row,
        // held by owner.
        frame->pixels.share(words, p.stride / 4 * std::size_t(height), std::move(owner));
        // Changes are listed only when the view already has a lent picture and both this damage
        // and what was passed over are known. Otherwise no list is given, and the whole frame may
        // have changed.
        if (p.damage && missed && lastLent) {
            std::vector<Rect> changes;
            for (const PixelRect& r : *p.damage)
                changes.push_back({double(r.x), double(r.y), double(r.width), double(r.height)});
            for (const PixelRect& r : *missed)
                changes.push_back({double(r.x), double(r.y), double(r.width), double(r.height)});
            frame->changes = std::move(changes);
        }
        missed.emplace();
        lent = true;
        // lastLent holds this frame, and so its loan, until a newer frame replaces it or the
        // format changes; the frame it replaces is let go of on the main thread.
        releaseOnMain(std::exchange(lastLent, frame));
        deliver(std::move(frame));
    }

    bool tooSoon(const CaptureConfiguration& c)
    {
        const Clock::time_point now = Clock::now();
        const auto step = interval(c);
        // The first frame is never too soon. Otherwise a frame may come a quarter interval early:
        // at 60 frames per second (about 16.7 ms), from about 4.2 ms before next.
        if (first || now >= next - std::chrono::duration_cast<Clock::duration>(step * kEarly))
            return false;
        // Otherwise the one-shot timer is armed for the rest of the wait, split into seconds and
        // nanoseconds.
        const auto wait = std::chrono::duration_cast<std::chrono::nanoseconds>(next - now);
        timespec value{time_t(wait.count() / 1'000'000'000), long(wait.count() % 1'000'000'000)};
        pw_loop_update_timer(pw_thread_loop_get_loop(loop), timer, &value, nullptr, false);
        return true;
    }

    static Clock::duration interval(const CaptureConfiguration& c)
    {
        // Clamped from 1 ms to an hour, so an interval of 0 means 1 ms.
        const double seconds = std::clamp(c.minimumFrameInterval, 0.001, 3600.0);
        return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    }

    void deliver(std::shared_ptr<FrameBuffer> image)
    {
        const Clock::time_point now = Clock::now();
        const auto step = interval(delivery);
        CaptureSample sample;
        // The status is stored as a double: started for the first frame after open or a new
        // format, complete after that.
        sample.status = Value(double(first ? framestatus::kStarted : framestatus::kComplete));
        sample.image = std::move(image);
        first = false;
        pending = false;
        // The schedule steps by one interval but never lags more than half an interval behind now.
        // Example with 10 ms steps: next at 100 ms and delivery at 130 ms give max(110, 125) = 125
        // ms, so lateness cannot let a burst of frames through to catch up.
        next = std::max(next + step, now - step / 2);
        toMain([weak = self, sample = std::move(sample)] {
            if (auto s = weak.lock(); s && !s->closed && s->handlers.frame)
                s->handlers.frame(sample);
        });
    }

    // The timer: a picture that came too soon, or a change kept for later.
    void onTimer()
    {
        // A held-back buffer goes through consume again, which checks its time and the loans anew.
        if (pw_buffer* w = std::exchange(waiting, nullptr))
            consume(w);
        else
            makeFrame();
    }

    // A frame from the pool's copy, where something not shown yet is due.
    void makeFrame()
    {
        if (!pending || !pictures)
            return;
        const CaptureConfiguration c = delivery;
        // When pictures were lent, the assembler is behind.
        if (lent) {
            const bool size = (c.width <= 0 || c.width == width) && (c.height <= 0 || c.height == height);
            // With no lent frame, or one that already fits the size and needs no pointer, nothing
            // more is due.
            if (!lastLent || (size && !pointerDrawn(c))) {
                // The frame lent last shows it all.
                pending = false;
                return;
            }
            // A pointer to draw or another size: the copy starts from the frame lent last.
            FrameRef last = lastLent;
            Picture p;
            p.pixels = last->pixels.data();
            p.stride = last->bytesPerRow;
            keep(p);
            releaseOnMain(std::move(last));
        }
        // An assembler that still needs a whole picture, or a frame that is too early, leaves
        // pending set for a later buffer or the timer.
        if (frames.wantsWhole() || tooSoon(c))
            return;
        // A configured size of 0 or less means the negotiated one.
        const int w = c.width > 0 ? c.width : width;
        const int h = c.height > 0 ? c.height : height;
        const std::optional<PointerPicture> shown = pointerDrawn(c) ? pointer : std::nullopt;
        // Past the first frame, when due finds nothing to show at this size with this pointer, the
        // change is dropped.
        if (!first && !frames.due(w, h, shown)) {
            pending = false;
            return;
        }
        std::shared_ptr<FrameBuffer> image = frames.frame(w, h, std::max(1, c.queueDepth), shown);
        // Every buffer is still held by the view: this change waits for the next frame.
        if (!image)
            return;
        deliver(std::move(image));
    }

    // ---- buffers ----

    void added(pw_buffer* b)
    {
        // Every buffer gets a hold, even one that cannot be mapped, so user_data is set for as
        // long as the buffer exists.
        auto* hold = new BufferHold;
        b->user_data = hold;
        if (b->buffer->n_datas < 1)
            return;
        const spa_data& d = b->buffer->datas[0];
        // Only MemFd buffers with a descriptor and a size get a mapping of their own; the others
        // take the copy path.
        if (d.type != SPA_DATA_MemFd || d.fd < 0 || !d.maxsize)
            return;
        // A mapping of this stream's own, which lives on while a frame shows it.
        const std::size_t length = std::size_t(d.mapoffset) + d.maxsize;
        // Read-only and shared, from file offset 0 through mapoffset + maxsize, so the offset
        // needs no page alignment.
        void* base = ::mmap(nullptr, length, PROT_READ, MAP_SHARED, int(d.fd), 0);
        // If mmap fails, the hold stays without a mapping and the buffer is only ever copied.
        if (base != MAP_FAILED)
            hold->mapping = std::make_shared<Mapping>(base, length);
    }

    void removed(pw_buffer* b)
    {
        auto* hold = static_cast<BufferHold*>(b->user_data);
        // A held-back buffer that is removed must not be consumed later.
        if (waiting == b)
            waiting = nullptr;
        // Loans still out see gone and will not queue the buffer; the mapping survives through
        // their own reference.
        if (hold)
            *hold->gone = true;
        delete hold;
        b->user_data = nullptr;
    }

    // The frames' own state.
    bool lent = false;
    // The last lent frame, kept so that makeFrame can restart the copy from it.
    FrameRef lastLent;
    // Where the buffers passed over since the last picture taken changed; none: unknown.
    std::optional<std::vector<PixelRect>> missed;
    // A buffer held back from the producer until its time comes or a loan returns.
    pw_buffer* waiting = nullptr;
    // Buffers lent to frames that someone still holds; under the loop's lock.
    int loans = 0;
    // The hot spot from the last bitmap block, subtracted from each position.
    std::pair<int, int> hotspot{0, 0};
};

namespace {

void onCoreError(void* data, std::uint32_t id, int, int, const char*)
{
    auto* s = static_cast<PipeWireStream::State*>(data);
    // Only errors on the core itself end the stream; errors on other objects are ignored.
    if (id == PW_ID_CORE)
        s->end(remoteLost());
}

// An error state ends the stream, with PipeWire's message when it gives one. Unconnected before
// ever being paused or streaming is the starting state and is ignored.
void onStateChanged(void* data, pw_stream_state, pw_stream_state state, const char* error)
{
    auto* s = static_cast<PipeWireStream::State*>(data);
    if (state == PW_STREAM_STATE_ERROR)
        s->end(error && *error ? CaptureError{kFailure, std::string("PipeWire ended the display's stream: ") + error + "."}
                               : streamEnded());
    else if (state == PW_STREAM_STATE_PAUSED || state == PW_STREAM_STATE_STREAMING)
        s->connected = true;
    else if (state == PW_STREAM_STATE_UNCONNECTED && s->connected)
        s->end(streamEnded());
}

void onParamChanged(void* data, std::uint32_t id, const spa_pod* param)
{
    auto* s = static_cast<PipeWireStream::State*>(data);
    // Only a format change that carries a parameter leads to renegotiation; a cleared format is
    // ignored.
    if (id == SPA_PARAM_Format && param)
        s->negotiated(param);
}

void onProcess(void* data) { static_cast<PipeWireStream::State*>(data)->process(); }

void onTimer(void* data, std::uint64_t) { static_cast<PipeWireStream::State*>(data)->onTimer(); }

void onAddBuffer(void* data, pw_buffer* buffer) { static_cast<PipeWireStream::State*>(data)->added(buffer); }

void onRemoveBuffer(void* data, pw_buffer* buffer) { static_cast<PipeWireStream::State*>(data)->removed(buffer); }

// The event tables are built once and shared by every stream; each listener gets its own State as
// data.
const pw_core_events kCoreEvents = [] {
    pw_core_events e{};
    e.version = PW_VERSION_CORE_EVENTS;
    e.error = onCoreError;
    return e;
}();

const pw_stream_events kStreamEvents = [] {
    pw_stream_events e{};
    e.version = PW_VERSION_STREAM_EVENTS;
    e.state_changed = onStateChanged;
    e.param_changed = onParamChanged;
    e.process = onProcess;
    e.add_buffer = onAddBuffer;
    e.remove_buffer = onRemoveBuffer;
    return e;
}();

} // namespace

std::unique_ptr<PipeWireStream> PipeWireStream::open(const StreamSource& source, const CaptureConfiguration& delivery,
                                                     Handlers handlers, CaptureError* error)
{
    initialise();
    // fail fills error when one is asked for and returns null. The result, and with it the state,
    // is then destroyed, and the state's deleter undoes whatever was set up.
    auto fail = [&](std::string sentence) {
        if (error)
            *error = CaptureError{kFailure, std::move(sentence)};
        return nullptr;
    };
    std::unique_ptr<PipeWireStream> result(new PipeWireStream);
    // Stream, timer and core are destroyed under the loop's lock; then the loop's thread is
    // stopped before the context and loop are destroyed. Each step runs only if its object was
    // made.
    auto state = std::shared_ptr<State>(new State, [](State* s) {
        if (s->loop) {
            pw_thread_loop_lock(s->loop);
            if (s->stream)
                pw_stream_destroy(s->stream);
            if (s->timer)
                pw_loop_destroy_source(pw_thread_loop_get_loop(s->loop), s->timer);
            if (s->core)
                pw_core_disconnect(s->core);
            pw_thread_loop_unlock(s->loop);
            pw_thread_loop_stop(s->loop);
            if (s->context)
                pw_context_destroy(s->context);
            pw_thread_loop_destroy(s->loop);
        }
        delete s;
    });
    state->self = state;
    state->source = source;
    state->delivery = delivery;
    // With no frame handler, buffers are returned unread.
    state->pictures = bool(handlers.frame);
    state->handlers = std::move(handlers);
    result->state_ = state;
    // A given descriptor is closed here only when the loop cannot be made or started; past that
    // point it is passed to pw_context_connect_fd.
    int fd = source.fd;
    state->loop = pw_thread_loop_new("vantile-video", nullptr);
    if (!state->loop) {
        if (fd >= 0)
            ::close(fd);
        return fail("Vantile could not start PipeWire's thread for the display's picture.");
    }
    state->context = pw_context_new(pw_thread_loop_get_loop(state->loop), nullptr, 0);
    // The loop's thread runs from here on, so every later step takes its lock.
    if (!state->context || pw_thread_loop_start(state->loop) < 0) {
        if (fd >= 0)
            ::close(fd);
        return fail("Vantile could not start PipeWire's thread for the display's picture.");
    }
    pw_thread_loop_lock(state->loop);
    if (fd >= 0) {
        state->core = pw_context_connect_fd(state->context, fd, nullptr, 0);
    } else {
        pw_properties* properties = nullptr;
        // A remote name is passed only when the source names one; otherwise no properties are
        // given.
        if (!source.remote.empty())
            properties = pw_properties_new(PW_KEY_REMOTE_NAME, source.remote.c_str(), nullptr);
        state->core = pw_context_connect(state->context, properties, 0);
    }
    if (!state->core) {
        pw_thread_loop_unlock(state->loop);
        return fail("Vantile could not connect to PipeWire, which carries the display's picture.");
    }
    // Listeners get the raw State. It stays valid because the deleter destroys the stream and core
    // before deleting it.
    pw_core_add_listener(state->core, &state->coreListener, &kCoreEvents, state.get());
    // The timer is created idle and is only ever armed as a one-shot.
    state->timer = pw_loop_add_timer(pw_thread_loop_get_loop(state->loop), onTimer, state.get());
    state->stream = pw_stream_new(state->core, "Vantile display stream",
                                  pw_properties_new(PW_KEY_MEDIA_TYPE, "Video", PW_KEY_MEDIA_CATEGORY, "Capture",
                                                    PW_KEY_MEDIA_ROLE, "Screen", nullptr));
    if (!state->stream) {
        pw_thread_loop_unlock(state->loop);
        return fail("Vantile could not make a PipeWire stream for the display's picture.");
    }
    pw_stream_add_listener(state->stream, &state->streamListener, &kStreamEvents, state.get());
    std::uint8_t memory[1024];
    spa_pod_builder b = SPA_POD_BUILDER_INIT(memory, sizeof memory);
    const spa_pod* params[] = {formatParam(b, source)};
    // MAP_BUFFERS has PipeWire map each block, which gives picture its data pointer; AUTOCONNECT
    // links the stream to source.node.
    const int connected = pw_stream_connect(state->stream, PW_DIRECTION_INPUT, source.node,
                                            pw_stream_flags(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS),
                                            params, 1);
    pw_thread_loop_unlock(state->loop);
    // A failed connect also destroys the state, and with it the loop.
    if (connected < 0)
        return fail("Vantile could not connect to the display's PipeWire stream.");
    return result;
}

PipeWireStream::~PipeWireStream()
{
    // Only marks the state closed, so queued calls that still reach it will not run a handler; the
    // state itself goes with state_.
    if (state_)
        state_->closed = true;
}

void PipeWireStream::configure(const CaptureConfiguration& delivery)
{
    // The lock keeps the loop's thread from reading delivery while it changes.
    pw_thread_loop_lock(state_->loop);
    const bool changed = !(delivery == state_->delivery);
    state_->delivery = delivery;
    // A new size or pointer shows at once, from the picture kept.
    if (changed && !state_->first) {
        // pending makes makeFrame redraw even if no new buffer comes; before the first frame there
        // is nothing kept to redraw, and 1 ns fires the timer on the loop's next turn.
        state_->pending = true;
        timespec soon{0, 1};
        pw_loop_update_timer(pw_thread_loop_get_loop(state_->loop), state_->timer, &soon, nullptr, false);
    }
    pw_thread_loop_unlock(state_->loop);
}

} // namespace vantile::platform::pipewire

#pragma GCC diagnostic pop

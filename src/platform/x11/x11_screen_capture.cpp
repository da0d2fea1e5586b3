#include "platform/x11/x11_screen_capture.h"

#include "platform/display_services.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <xcb/randr.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace vantile::platform::x11 {

struct X11ScreenCapture::Shared {
    std::atomic<bool> sharedMemoryAllowed{true};
    std::atomic<int> sharedMemoryPictures{0};
    std::atomic<int> getImagePictures{0};
};

namespace {

using Clock = std::chrono::steady_clock;

// Frames are 0xAARRGGBB words of a little-endian machine; the picture is opaque.
constexpr std::uint32_t kOpaque = 0xff000000u;

struct FreeReply {
    void operator()(void* p) const { std::free(p); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeReply>;

CaptureError lostServer()
{
    return {kFailure, "The connection to the X server was lost."};
}

CaptureError displayGone()
{
    return {kFailure, "The captured display was switched off or disconnected."};
}

// Runs work on the main thread, on a later turn of its event loop; without an application
// there is no loop that could run it.
void post(std::function<void()> work)
{
    if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, std::move(work), Qt::QueuedConnection);
}

// What a stream and the thread of its current run share.
struct Control {
    std::mutex mutex;
    std::condition_variable wake;
    bool stopping = false;
    CaptureConfiguration configuration;
    // The thread's connection while it is open, so that a stop can cut a wait for the server short.
    xcb_connection_t* connection = nullptr;
};

struct Area {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// The part of the root window the output shows; none when no CRTC shows a mode on it.
std::optional<Area> outputArea(xcb_connection_t* c, std::uint32_t output)
{
    Reply<xcb_randr_get_output_info_reply_t> info(
        xcb_randr_get_output_info_reply(c, xcb_randr_get_output_info(c, output, XCB_CURRENT_TIME), nullptr));
    if (!info || !info->crtc)
        return std::nullopt;
    Reply<xcb_randr_get_crtc_info_reply_t> crtc(
        xcb_randr_get_crtc_info_reply(c, xcb_randr_get_crtc_info(c, info->crtc, XCB_CURRENT_TIME), nullptr));
    if (!crtc || !crtc->mode || !crtc->width || !crtc->height)
        return std::nullopt;
    return Area{crtc->x, crtc->y, crtc->width, crtc->height};
}

// Whether the root window's pixels come as the frames hold them: 32-bit words of 8-bit blue,
// green and red, in that byte order.
bool plainPixels(const xcb_setup_t* setup, const xcb_screen_t* screen)
{
    if (std::endian::native != std::endian::little || setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST)
        return false;
    int bits = 0;
    for (xcb_format_iterator_t f = xcb_setup_pixmap_formats_iterator(setup); f.rem; xcb_format_next(&f))
        if (f.data->depth == screen->root_depth)
            bits = f.data->bits_per_pixel;
    if (bits != 32)
        return false;
    for (xcb_depth_iterator_t d = xcb_screen_allowed_depths_iterator(screen); d.rem; xcb_depth_next(&d))
        for (xcb_visualtype_iterator_t v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v))
            if (v.data->visual_id == screen->root_visual)
                return v.data->red_mask == 0xff0000 && v.data->green_mask == 0xff00 && v.data->blue_mask == 0xff;
    return false;
}

// An image of a part of the root window in memory shared with the server.
class SharedImage {
public:
    explicit SharedImage(xcb_connection_t* c) : c_(c) { }
    ~SharedImage() { release(); }
    SharedImage(const SharedImage&) = delete;
    SharedImage& operator=(const SharedImage&) = delete;

    // Room for `bytes`; false when the server does not take the memory.
    bool reserve(std::size_t bytes)
    {
        if (address_ && size_ >= bytes)
            return true;
        release();
        const int id = ::shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
        if (id < 0)
            return false;
        void* address = ::shmat(id, nullptr, SHM_RDONLY);
        if (address == reinterpret_cast<void*>(-1)) {
            ::shmctl(id, IPC_RMID, nullptr);
            return false;
        }
        const std::uint32_t segment = xcb_generate_id(c_);
        xcb_generic_error_t* error = xcb_request_check(c_, xcb_shm_attach_checked(c_, segment, std::uint32_t(id), 0));
        // From now on the segment lasts only as long as the two sides hold it, whatever
        // becomes of this process.
        ::shmctl(id, IPC_RMID, nullptr);
        if (error || xcb_connection_has_error(c_)) {
            std::free(error);
            ::shmdt(address);
            return false;
        }
        segment_ = segment;
        address_ = address;
        size_ = bytes;
        return true;
    }

    void release()
    {
        if (!address_)
            return;
        xcb_shm_detach(c_, segment_);
        xcb_flush(c_);
        ::shmdt(address_);
        address_ = nullptr;
        size_ = 0;
    }

    // The pixels of the area; none when the server did not answer with them.
    const std::uint32_t* read(std::uint32_t root, const Area& a, std::size_t bytes, xcb_generic_error_t** error)
    {
        Reply<xcb_shm_get_image_reply_t> reply(xcb_shm_get_image_reply(
            c_,
            xcb_shm_get_image(c_, root, std::int16_t(a.x), std::int16_t(a.y), std::uint16_t(a.width),
                              std::uint16_t(a.height), ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, segment_, 0),
            error));
        if (!reply || reply->size < bytes)
            return nullptr;
        return static_cast<const std::uint32_t*>(address_);
    }

private:
    xcb_connection_t* c_;
    std::uint32_t segment_ = 0;
    void* address_ = nullptr;
    std::size_t size_ = 0;
};

// The source picture (rows of `width` words, top to bottom) at the frame's size: each frame
// pixel is the mean of the source pixels it covers, the nearest one when enlarging.
void scaleInto(const std::uint32_t* source, int width, int height, FrameBuffer& frame)
{
    const int w = frame.width;
    const int h = frame.height;
    std::uint32_t* out = frame.pixels.data();
    if (w == width && h == height) {
        for (std::size_t i = 0, n = std::size_t(w) * std::size_t(h); i < n; ++i)
            out[i] = source[i] | kOpaque;
        return;
    }
    const auto edges = [](int from, int to) {
        std::vector<int> e(std::size_t(to) + 1);
        for (int i = 0; i <= to; ++i)
            e[std::size_t(i)] = int(std::int64_t(i) * from / to);
        return e;
    };
    const std::vector<int> xs = edges(width, w);
    const std::vector<int> ys = edges(height, h);
    for (int y = 0; y < h; ++y) {
        const int y0 = ys[std::size_t(y)];
        const int y1 = std::max(y0 + 1, ys[std::size_t(y) + 1]);
        for (int x = 0; x < w; ++x) {
            const int x0 = xs[std::size_t(x)];
            const int x1 = std::max(x0 + 1, xs[std::size_t(x) + 1]);
            std::uint64_t blue = 0, green = 0, red = 0;
            for (int sy = y0; sy < y1; ++sy) {
                const std::uint32_t* row = source + std::size_t(sy) * std::size_t(width);
                for (int sx = x0; sx < x1; ++sx) {
                    const std::uint32_t p = row[sx];
                    blue += p & 0xff;
                    green += (p >> 8) & 0xff;
                    red += (p >> 16) & 0xff;
                }
            }
            const std::uint64_t n = std::uint64_t(y1 - y0) * std::uint64_t(x1 - x0);
            const auto mean = [n](std::uint64_t sum) { return std::uint32_t((sum + n / 2) / n); };
            out[std::size_t(y) * std::size_t(w) + std::size_t(x)] =
                mean(blue) | mean(green) << 8 | mean(red) << 16 | kOpaque;
        }
    }
}

// Draws the pointer's picture (premultiplied ARGB words) over the frame where the area shows it.
void drawPointer(xcb_connection_t* c, const Area& area, FrameBuffer& frame)
{
    Reply<xcb_xfixes_get_cursor_image_reply_t> cursor(
        xcb_xfixes_get_cursor_image_reply(c, xcb_xfixes_get_cursor_image(c), nullptr));
    if (!cursor || !cursor->width || !cursor->height
        || xcb_xfixes_get_cursor_image_cursor_image_length(cursor.get()) < int(cursor->width) * int(cursor->height))
        return;
    const std::uint32_t* image = xcb_xfixes_get_cursor_image_cursor_image(cursor.get());
    const int cw = cursor->width;
    const int ch = cursor->height;
    // The cursor's top-left corner in the area's pixels, and the frame's pixels per area pixel.
    const int left = cursor->x - cursor->xhot - area.x;
    const int top = cursor->y - cursor->yhot - area.y;
    const double sx = double(frame.width) / area.width;
    const double sy = double(frame.height) / area.height;
    const int x0 = std::max(0, int(std::floor(left * sx)));
    const int x1 = std::min(frame.width, int(std::ceil((left + cw) * sx)));
    const int y0 = std::max(0, int(std::floor(top * sy)));
    const int y1 = std::min(frame.height, int(std::ceil((top + ch) * sy)));
    for (int y = y0; y < y1; ++y) {
        const int v = int(std::floor((y + 0.5) / sy)) - top;
        if (v < 0 || v >= ch)
            continue;
        for (int x = x0; x < x1; ++x) {
            const int u = int(std::floor((x + 0.5) / sx)) - left;
            if (u < 0 || u >= cw)
                continue;
            const std::uint32_t p = image[std::size_t(v) * std::size_t(cw) + std::size_t(u)];
            const std::uint32_t alpha = p >> 24;
            if (!alpha)
                continue;
            std::uint32_t& d = frame.pixels[std::size_t(y) * std::size_t(frame.width) + std::size_t(x)];
            std::uint32_t result = kOpaque;
            for (int shift = 0; shift < 24; shift += 8) {
                const std::uint32_t over = (p >> shift) & 0xff;
                const std::uint32_t under = (d >> shift) & 0xff;
                result |= std::min<std::uint32_t>(255, over + (under * (255 - alpha) + 127) / 255) << shift;
            }
            d = result;
        }
    }
}

class X11CaptureStream;

// What one run of a stream's capture needs on its thread.
struct Run {
    std::string display;
    DisplayID output = 0;
    bool sharedMemory = true;
    std::shared_ptr<Control> control;
    std::shared_ptr<X11ScreenCapture::Shared> shared;
    std::weak_ptr<X11CaptureStream> stream;
    std::uint64_t generation = 0;
};

void capture(const Run& run);

// One stream; its runs capture on a thread each. Main thread only, but for that thread.
class X11CaptureStream final : public CaptureStream, public std::enable_shared_from_this<X11CaptureStream> {
public:
    X11CaptureStream(std::shared_ptr<X11ScreenCapture::Shared> shared, std::string display, const CaptureFilter& filter,
                     const CaptureConfiguration& configuration, ScreenCapture::StopHandler stopped)
        : shared_(std::move(shared))
        , display_(std::move(display))
        , output_(filter.display)
        , configuration_(configuration)
        , stopped_(std::move(stopped))
    {
    }

    ~X11CaptureStream() override
    {
        halt();
        settleStart();
    }

    std::optional<CaptureError> addScreenOutput(SampleHandler handler) override
    {
        handler_ = std::move(handler);
        return std::nullopt;
    }

    std::optional<CaptureError> removeScreenOutput() override
    {
        handler_ = nullptr;
        return std::nullopt;
    }

    void startCapture(Completion done) override
    {
        if (control_) {
            post([done = std::move(done)] { done(CaptureError{kInvalidOperation, "The capture is already running."}); });
            return;
        }
        control_ = std::make_shared<Control>();
        control_->configuration = configuration_;
        Run run{display_,     output_, shared_->sharedMemoryAllowed.load(), control_, shared_, weak_from_this(),
                ++generation_};
        try {
            thread_ = std::thread([run = std::move(run)] { capture(run); });
        } catch (const std::system_error&) {
            control_.reset();
            post([done = std::move(done)] { done(CaptureError{kFailure, "The capture could not start a thread."}); });
            return;
        }
        pendingStart_ = std::move(done);
    }

    void updateConfiguration(const CaptureConfiguration& configuration, Completion done) override
    {
        configuration_ = configuration;
        if (control_) {
            std::lock_guard lock(control_->mutex);
            control_->configuration = configuration;
        }
        post([done = std::move(done)] { done(std::nullopt); });
    }

    void stopCapture(Completion done) override
    {
        std::optional<CaptureError> error;
        if (!control_)
            error = CaptureError{kInvalidOperation, "The capture is not running."};
        halt();
        settleStart();
        post([done = std::move(done), error] { done(error); });
    }

    // ---- from the run's thread, on the main thread ----

    void started(std::uint64_t generation, const std::optional<CaptureError>& error)
    {
        if (generation != generation_ || !pendingStart_)
            return;
        Completion done = std::move(pendingStart_);
        pendingStart_ = nullptr;
        if (error)
            halt();
        done(error);
    }

    void deliver(std::uint64_t generation, const CaptureSample& sample)
    {
        if (generation != generation_ || !control_ || !handler_)
            return;
        // The handler may stop or let go of this stream.
        const auto keep = shared_from_this();
        const SampleHandler handler = handler_;
        handler(sample);
    }

    void failed(std::uint64_t generation, const CaptureError& error)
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

private:
    // Ends the current run: its thread is gone when this returns, and nothing it sent arrives.
    void halt()
    {
        if (!control_)
            return;
        {
            std::lock_guard lock(control_->mutex);
            control_->stopping = true;
            if (control_->connection)
                ::shutdown(xcb_get_file_descriptor(control_->connection), SHUT_RDWR);
        }
        control_->wake.notify_all();
        if (thread_.joinable())
            thread_.join();
        control_.reset();
        ++generation_;
    }

    // A start still waiting for its run gets its answer: the run was stopped first.
    void settleStart()
    {
        if (!pendingStart_)
            return;
        post([done = std::move(pendingStart_)] { done(CaptureError{kInvalidOperation, "The capture stopped before it started."}); });
        pendingStart_ = nullptr;
    }

    std::shared_ptr<X11ScreenCapture::Shared> shared_;
    const std::string display_;
    const DisplayID output_;
    CaptureConfiguration configuration_;
    ScreenCapture::StopHandler stopped_;
    SampleHandler handler_;
    Completion pendingStart_;
    std::shared_ptr<Control> control_; // while a run is under way
    std::thread thread_;
    std::uint64_t generation_ = 0;
};

// The run's own connection, known to the stream while it is open.
class RunConnection {
public:
    RunConnection(Control& control, const std::string& display) : control_(control)
    {
        connection_ = xcb_connect(display.empty() ? nullptr : display.c_str(), &screen_);
        std::lock_guard lock(control_.mutex);
        stopping_ = control_.stopping;
        control_.connection = connection_;
    }
    ~RunConnection()
    {
        {
            std::lock_guard lock(control_.mutex);
            control_.connection = nullptr;
        }
        if (connection_)
            xcb_disconnect(connection_);
    }
    RunConnection(const RunConnection&) = delete;
    RunConnection& operator=(const RunConnection&) = delete;

    xcb_connection_t* get() const { return connection_; }
    int screen() const { return screen_; }
    // Stopped while connecting.
    bool stopping() const { return stopping_; }

private:
    Control& control_;
    xcb_connection_t* connection_ = nullptr;
    int screen_ = 0;
    bool stopping_ = false;
};

bool hasExtension(xcb_connection_t* c, xcb_extension_t* extension)
{
    const xcb_query_extension_reply_t* data = xcb_get_extension_data(c, extension);
    return data && data->present;
}

// Captures until stopped (none) or until it fails (the failure). `started` tells whether the
// start was announced.
std::optional<CaptureError> captureFrames(const Run& run, bool& started)
{
    Control& control = *run.control;
    RunConnection connection(control, run.display);
    xcb_connection_t* c = connection.get();
    if (!c || xcb_connection_has_error(c))
        return CaptureError{kFailure, "Vantile could not connect to the X server to capture the display."};
    if (connection.stopping())
        return std::nullopt;
    const xcb_setup_t* setup = xcb_get_setup(c);
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(setup);
    for (int i = 0; i < connection.screen() && screens.rem; ++i)
        xcb_screen_next(&screens);
    if (!screens.rem || !plainPixels(setup, screens.data))
        return CaptureError{kNotImplemented, "Vantile cannot capture the pixel format of this X server."};
    const std::uint32_t root = screens.data->root;
    if (!hasExtension(c, &xcb_randr_id))
        return xcb_connection_has_error(c) ? lostServer()
                                           : CaptureError{kNotImplemented, "The X server has no RandR to find the display's area."};
    std::free(xcb_randr_query_version_reply(c, xcb_randr_query_version(c, 1, 5), nullptr));
    // Any notice of these means the area may have moved, changed its size or gone.
    xcb_randr_select_input(c, root,
                           XCB_RANDR_NOTIFY_MASK_SCREEN_CHANGE | XCB_RANDR_NOTIFY_MASK_CRTC_CHANGE
                               | XCB_RANDR_NOTIFY_MASK_OUTPUT_CHANGE);
    Reply<xcb_xfixes_query_version_reply_t> fixes(
        hasExtension(c, &xcb_xfixes_id) ? xcb_xfixes_query_version_reply(c, xcb_xfixes_query_version(c, 4, 0), nullptr)
                                        : nullptr);
    const bool pointer = fixes && fixes->major_version >= 1;
    bool sharedMemory = run.sharedMemory && hasExtension(c, &xcb_shm_id);
    SharedImage shared(c);
    std::optional<Area> area = outputArea(c, run.output);
    if (xcb_connection_has_error(c))
        return lostServer();
    if (!area)
        return displayGone();

    started = true;
    post([stream = run.stream, generation = run.generation] {
        if (auto s = stream.lock())
            s->started(generation, std::nullopt);
    });

    std::vector<std::shared_ptr<FrameBuffer>> pool;
    std::weak_ptr<const FrameBuffer> last;
    bool first = true;
    Clock::time_point next = Clock::now();
    for (;;) {
        CaptureConfiguration configuration;
        {
            std::unique_lock lock(control.mutex);
            control.wake.wait_until(lock, next, [&] { return control.stopping; });
            if (control.stopping)
                return std::nullopt;
            configuration = control.configuration;
        }
        double interval = configuration.minimumFrameInterval;
        if (!(interval >= 0.001))
            interval = 0.001;
        interval = std::min(interval, 3600.0);
        // Frames keep their rhythm; one that could not be made in time is not made up for.
        next += std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(interval));
        next = std::max(next, Clock::now());

        bool changed = false;
        while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
            changed = true;
            std::free(event);
        }
        if (changed)
            area = outputArea(c, run.output);
        if (xcb_connection_has_error(c))
            return lostServer();
        if (!area)
            return displayGone();

        const int width = std::max(1, configuration.width);
        const int height = std::max(1, configuration.height);
        std::erase_if(pool, [&](const std::shared_ptr<FrameBuffer>& b) { return b->width != width || b->height != height; });
        // Held while it is compared, so that it is not taken for the new picture.
        const std::shared_ptr<const FrameBuffer> previous = last.lock();
        std::shared_ptr<FrameBuffer> buffer;
        for (const auto& b : pool)
            if (b.use_count() == 1) {
                buffer = b;
                break;
            }
        if (buffer) {
            // Whoever let go of it last is done reading it.
            std::atomic_thread_fence(std::memory_order_acquire);
        } else {
            if (pool.size() >= std::size_t(std::max(1, configuration.queueDepth)))
                continue; // every buffer is still held: this frame is dropped
            buffer = std::make_shared<FrameBuffer>();
            buffer->width = width;
            buffer->height = height;
            buffer->bytesPerRow = std::size_t(width) * 4;
            buffer->pixels.resize(std::size_t(width) * std::size_t(height));
            pool.push_back(buffer);
        }

        const std::size_t bytes = std::size_t(area->width) * std::size_t(area->height) * 4;
        if (sharedMemory && !shared.reserve(bytes)) {
            sharedMemory = false;
            if (xcb_connection_has_error(c))
                return lostServer();
        }
        const std::uint32_t* pixels = nullptr;
        Reply<xcb_get_image_reply_t> copy;
        xcb_generic_error_t* error = nullptr;
        if (sharedMemory) {
            pixels = shared.read(root, *area, bytes, &error);
        } else {
            copy.reset(xcb_get_image_reply(c,
                                           xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, root, std::int16_t(area->x),
                                                         std::int16_t(area->y), std::uint16_t(area->width),
                                                         std::uint16_t(area->height), ~0u),
                                           &error));
            if (copy && std::size_t(xcb_get_image_data_length(copy.get())) >= bytes)
                pixels = reinterpret_cast<const std::uint32_t*>(xcb_get_image_data(copy.get()));
        }
        if (xcb_connection_has_error(c)) {
            std::free(error);
            return lostServer();
        }
        if (!pixels) {
            // The screen changed under the request (its notice comes next), or the server will
            // not fill shared memory for us after all: GetImage from now on.
            if (sharedMemory && error && error->error_code != XCB_MATCH) {
                sharedMemory = false;
                shared.release();
            }
            std::free(error);
            area = outputArea(c, run.output);
            continue;
        }
        std::free(error);
        ++(sharedMemory ? run.shared->sharedMemoryPictures : run.shared->getImagePictures);

        scaleInto(pixels, area->width, area->height, *buffer);
        copy.reset();
        if (configuration.showsCursor && pointer)
            drawPointer(c, *area, *buffer);

        CaptureSample sample;
        int status = framestatus::kComplete;
        if (!first && previous && previous->width == width && previous->height == height
            && std::memcmp(previous->pixels.data(), buffer->pixels.data(), buffer->pixels.size() * 4) == 0) {
            status = framestatus::kIdle;
        } else {
            status = first ? framestatus::kStarted : framestatus::kComplete;
            sample.image = buffer;
            last = buffer;
            first = false;
        }
        sample.status = Value(double(status));
        post([stream = run.stream, generation = run.generation, sample = std::move(sample)] {
            if (auto s = stream.lock())
                s->deliver(generation, sample);
        });
    }
}

void capture(const Run& run)
{
    bool started = false;
    const std::optional<CaptureError> failure = captureFrames(run, started);
    {
        std::lock_guard lock(run.control->mutex);
        if (run.control->stopping)
            return;
    }
    if (!started)
        post([stream = run.stream, generation = run.generation, failure] {
            if (auto s = stream.lock())
                s->started(generation, failure);
        });
    else if (failure)
        post([stream = run.stream, generation = run.generation, failure = *failure] {
            if (auto s = stream.lock())
                s->failed(generation, failure);
        });
}

} // namespace

X11ScreenCapture::X11ScreenCapture(RandrConnection& connection, std::string display)
    : connection_(connection)
    , display_(std::move(display))
    , shared_(std::make_shared<Shared>())
{
}

X11ScreenCapture::~X11ScreenCapture() = default;

// An X server asks nobody whether a client may read the screen.
bool X11ScreenCapture::preflightAccess() { return true; }
bool X11ScreenCapture::requestAccess() { return true; }

void X11ScreenCapture::shareableContent(bool, bool, ContentHandler done)
{
    std::optional<ShareableContent> content;
    std::optional<CaptureError> error;
    if (auto snap = connection_.snapshot()) {
        content.emplace();
        for (DisplayID id : snap->onlineIds()) {
            const Rect bounds = snap->bounds(id);
            content->displays.push_back({id, int(bounds.width), int(bounds.height)});
        }
        // This process stands for its windows; the picture cannot leave them out, but a stream
        // names them.
        content->applications.push_back({std::int64_t(::getpid()), program_invocation_short_name});
    } else {
        error = lostServer();
    }
    post([content = std::move(content), error, done = std::move(done)] { done(content, error); });
}

std::shared_ptr<CaptureStream> X11ScreenCapture::makeStream(const CaptureFilter& filter,
                                                            const CaptureConfiguration& configuration,
                                                            StopHandler stopped)
{
    return std::make_shared<X11CaptureStream>(shared_, display_, filter, configuration, std::move(stopped));
}

void X11ScreenCapture::allowSharedMemory(bool allowed) { shared_->sharedMemoryAllowed = allowed; }
int X11ScreenCapture::sharedMemoryPictures() const { return shared_->sharedMemoryPictures; }
int X11ScreenCapture::getImagePictures() const { return shared_->getImagePictures; }

} // namespace vantile::platform::x11

#include "platform/x11/x11_screen_capture.h"

#include "platform/display_services.h"
#include "platform/x11/capture_run.h"
#include "platform/x11/damage_watch.h"
#include "platform/x11/frame_assembler.h"
#include "platform/x11/run_connection.h"
#include "platform/x11/server_pictures.h"
#include "platform/x11/shared_image.h"
#include "platform/x11/x11_capture_stream.h"
#include "platform/x11/x11_virtual_screens.h"
#include "platform/x11/xcb_support.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <xcb/damage.h>
#include <xcb/randr.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>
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
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace vantile::platform::x11 {

namespace {

CaptureError lostServer()
{
    return {kFailure, "The connection to the X server was lost."};
}

CaptureError displayGone()
{
    return {kFailure, "The captured display was switched off or disconnected."};
}

struct Area {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// The part of the root window the output shows; none when no CRTC shows a mode on it. A virtual
// screen shows the area of its monitor.
std::optional<Area> outputArea(xcb_connection_t* c, std::uint32_t root, std::uint32_t output)
{
    if (isVirtualScreen(output)) {
        const std::optional<VirtualArea> area = virtualScreenArea(c, root, output);
        return area ? std::optional<Area>(Area{area->x, area->y, area->width, area->height}) : std::nullopt;
    }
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

// The pointer's picture (premultiplied ARGB words) where it is over the area; none when the
// server does not say.
std::optional<PointerPicture> pointerPicture(xcb_connection_t* c, xcb_xfixes_get_cursor_image_cookie_t asked, const Area& area)
{
    Reply<xcb_xfixes_get_cursor_image_reply_t> cursor(xcb_xfixes_get_cursor_image_reply(c, asked, nullptr));
    if (!cursor || !cursor->width || !cursor->height
        || xcb_xfixes_get_cursor_image_cursor_image_length(cursor.get()) < int(cursor->width) * int(cursor->height))
        return std::nullopt;
    PointerPicture p;
    p.x = cursor->x - cursor->xhot - area.x;
    p.y = cursor->y - cursor->yhot - area.y;
    p.width = cursor->width;
    p.height = cursor->height;
    p.serial = cursor->cursor_serial;
    if (p.x + p.width <= 0 || p.y + p.height <= 0 || p.x >= area.width || p.y >= area.height)
        return std::nullopt;
    const std::uint32_t* image = xcb_xfixes_get_cursor_image_cursor_image(cursor.get());
    p.pixels.assign(image, image + std::size_t(p.width) * std::size_t(p.height));
    return p;
}

// The parts of the area to read for these damaged rectangles of the screen, in the area's
// pixels: each one, or the one rectangle around them all where they are many or fill most of
// it (one request instead of several).
std::vector<PixelRect> damagedParts(const std::vector<xcb_rectangle_t>& damage, const Area& area)
{
    constexpr std::size_t kMostReads = 16;
    std::vector<PixelRect> parts;
    for (const xcb_rectangle_t& d : damage) {
        const int x0 = std::max(int(d.x), area.x), y0 = std::max(int(d.y), area.y);
        const int x1 = std::min(int(d.x) + int(d.width), area.x + area.width);
        const int y1 = std::min(int(d.y) + int(d.height), area.y + area.height);
        if (x0 < x1 && y0 < y1)
            parts.push_back({x0 - area.x, y0 - area.y, x1 - x0, y1 - y0});
    }
    if (parts.size() < 2)
        return parts;
    PixelRect around = parts.front();
    std::int64_t covered = 0;
    for (const PixelRect& p : parts) {
        const int x1 = std::max(around.x + around.width, p.x + p.width);
        const int y1 = std::max(around.y + around.height, p.y + p.height);
        around.x = std::min(around.x, p.x);
        around.y = std::min(around.y, p.y);
        around.width = x1 - around.x;
        around.height = y1 - around.y;
        covered += std::int64_t(p.width) * p.height;
    }
    if (parts.size() > kMostReads || std::int64_t(around.width) * around.height <= 2 * covered)
        parts = {around};
    return parts;
}

// The bands of whole rows of an area `width` pixels wide that hold these parts, each row once.
std::vector<PixelRect> rowBands(std::vector<PixelRect> parts, int width)
{
    std::sort(parts.begin(), parts.end(), [](const PixelRect& a, const PixelRect& b) { return a.y < b.y; });
    std::vector<PixelRect> bands;
    for (const PixelRect& p : parts) {
        if (p.empty())
            continue;
        if (!bands.empty() && p.y <= bands.back().y + bands.back().height)
            bands.back().height = std::max(bands.back().height, p.y + p.height - bands.back().y);
        else
            bands.push_back({0, p.y, width, p.height});
    }
    return bands;
}

bool hasExtension(xcb_connection_t* c, xcb_extension_t* extension)
{
    const xcb_query_extension_reply_t* data = xcb_get_extension_data(c, extension);
    return data && data->present;
}

// One run of a stream's capture: its thread connects and sets up (that waits for the server),
// and from then on the frames are made on the main thread, one on each turn of the stream's
// timer there. A thread that slept between frames would wake up once more a frame than the
// main thread does anyway to show it, and on a virtual machine a wake-up costs more than the
// frame's work. The main thread never waits for the server for a frame: what is asked on one
// turn is taken in once all of its answers are there, as soon as the frame of the turn has been
// shown (while what the server wrote is still fresh in memory) or else on the next turn, and
// shown on the next turn (a frame shows the screen as it was one interval before).
class RunTicks final : public CaptureTicks {
public:
    explicit RunTicks(const Run& run) : run_(run), connection_(*run.control, run.display) { }
    // The frames' pictures on the server go with the connection: those still held stop
    // asking for them.
    ~RunTicks() override { pictures_.reset(); }

    // On the run's thread: sets up and asks for the first frame; the failure otherwise.
    // `started` tells whether the start was announced.
    std::optional<CaptureError> open(bool& started);
    Turn turn(const CaptureConfiguration& configuration) override;
    void prepare(const CaptureConfiguration& configuration) override;
    bool prepares() const override { return !direct_; }

private:
    // What was asked of the server for a frame: the parts of the area that changed, the
    // requests that read them, the pointer's picture, and a last request whose answer tells
    // that all of them are in.
    struct Asked {
        std::vector<PixelRect> parts;
        // Where frames are written by the server: the buffer the reads go to.
        std::optional<std::size_t> buffer;
        std::vector<PixelRect> reads;
        std::vector<unsigned int> requests;
        bool pointer = false;
        xcb_xfixes_get_cursor_image_cookie_t pointerRequest{};
        unsigned int last = 0;
    };

    // In shared memory the server writes the frames itself where they have the area's size:
    // each part a buffer lacks is read as the band of whole rows it lies in, straight to its
    // place in that buffer, and nothing is copied. Frames of another size are made from one
    // copy of the area the server writes the same way. Through GetImage the parts come over
    // the connection and are copied.
    void restart(const CaptureConfiguration& configuration);
    // Whether the server writes frames of that configuration into their buffers itself.
    bool writesFrames(const CaptureConfiguration& configuration) const
    {
        return sharedMemory_ && configuration.width == area_->width && configuration.height == area_->height;
    }
    // Memory the server writes for buffer `index` of the frames, and the server's picture of it.
    bool bufferMemory(std::size_t index, FrameBuffer& buffer);
    SharedImage& imageOf(const Asked& asked) const { return asked.buffer ? *buffers_[*asked.buffer] : *shared_; }
    std::optional<Asked> askNext(const CaptureConfiguration& configuration, std::optional<CaptureError>& failure);
    bool collect(const Asked& asked, std::optional<CaptureError>& failure, bool& fallBack);
    // Takes in what was asked once all of it is there, and makes the frame; none before.
    std::optional<Turn> takeIn(const CaptureConfiguration& configuration);

    Run run_;
    RunConnection connection_;
    xcb_connection_t* c_ = nullptr;
    std::uint32_t root_ = 0;
    bool pointer_ = false;
    bool sharedMemory_ = false;
    std::unique_ptr<SharedImage> shared_;
    // Whether the server writes the frames' buffers (`buffers_`, one for each).
    bool direct_ = false;
    std::vector<std::unique_ptr<SharedImage>> buffers_;
    bool noMemory_ = false;
    // Where the server can show the frames it writes itself.
    std::shared_ptr<ServerPictures> pictures_;
    std::optional<Area> area_;
    std::unique_ptr<DamageWatch> damage_;
    FrameAssembler frames_;
    bool first_ = true;
    std::optional<Asked> asked_;
    // Made after the last frame was shown, for the next turn.
    std::optional<Turn> prepared_;
};

std::optional<CaptureError> RunTicks::open(bool& started)
{
    Control& control = *run_.control;
    xcb_connection_t* c = c_ = connection_.get();
    if (!c)
        return CaptureError{kFailure, "Vantile could not connect to the X server to capture the display."};
    if (connection_.stopping())
        return std::nullopt;
    const xcb_screen_t* screen = screenOf(c, connection_.screen());
    if (!screen || !plainPixels(xcb_get_setup(c), screen))
        return CaptureError{kNotImplemented, "Vantile cannot capture the pixel format of this X server."};
    root_ = screen->root;
    if (!hasExtension(c, &xcb_randr_id))
        return xcb_connection_has_error(c) ? lostServer()
                                           : CaptureError{kNotImplemented, "The X server has no RandR to find the display's area."};
    std::free(xcb_randr_query_version_reply(c, xcb_randr_query_version(c, 1, 5), nullptr));
    // Any notice of these means the area may have moved, changed its size or gone.
    xcb_randr_select_input(c, root_,
                           XCB_RANDR_NOTIFY_MASK_SCREEN_CHANGE | XCB_RANDR_NOTIFY_MASK_CRTC_CHANGE
                               | XCB_RANDR_NOTIFY_MASK_OUTPUT_CHANGE);
    // A virtual screen's monitor moves without a RandR notice; its records on the root window
    // change with it.
    if (isVirtualScreen(run_.output)) {
        const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(c, root_, XCB_CW_EVENT_MASK, &mask);
    }
    Reply<xcb_xfixes_query_version_reply_t> fixes(
        hasExtension(c, &xcb_xfixes_id) ? xcb_xfixes_query_version_reply(c, xcb_xfixes_query_version(c, 4, 0), nullptr)
                                        : nullptr);
    pointer_ = fixes && fixes->major_version >= 1;
    sharedMemory_ = run_.sharedMemory && hasExtension(c, &xcb_shm_id);
    if (sharedMemory_)
        pictures_ = ServerPictures::open(c, root_, screen->root_depth);
    shared_ = std::make_unique<SharedImage>(c);
    area_ = outputArea(c, root_, run_.output);
    if (xcb_connection_has_error(c))
        return lostServer();
    if (!area_)
        return displayGone();

    started = true;
    post([stream = run_.stream, generation = run_.generation] {
        if (auto s = stream.lock())
            s->started(generation, std::nullopt);
    });

    // Created before the first whole read, so that nothing drawn after it goes unseen.
    damage_ = std::make_unique<DamageWatch>(c, root_);
    CaptureConfiguration configuration;
    {
        std::lock_guard lock(control.mutex);
        configuration = control.configuration;
    }
    std::optional<CaptureError> failure;
    asked_ = askNext(configuration, failure);
    return failure;
}

void RunTicks::restart(const CaptureConfiguration& configuration)
{
    direct_ = writesFrames(configuration);
    buffers_.clear();
    if (direct_) {
        shared_->release();
        frames_.reset(area_->width, area_->height,
                      [this](std::size_t index, FrameBuffer& buffer) { return bufferMemory(index, buffer); });
    } else {
        frames_.reset(area_->width, area_->height, sharedMemory_ ? shared_->pixels() : nullptr);
    }
}

bool RunTicks::bufferMemory(std::size_t index, FrameBuffer& buffer)
{
    if (buffers_.size() <= index)
        buffers_.resize(index + 1);
    auto image = std::make_unique<SharedImage>(c_, true);
    const std::size_t words = std::size_t(area_->width) * std::size_t(area_->height);
    if (!image->reserve(words * 4)) {
        noMemory_ = true;
        return false;
    }
    buffer.pixels.share(image->writablePixels(), words, image->memory());
    if (pictures_)
        buffer.showing = pictures_->picture(image->segment(), area_->width, area_->height);
    buffers_[index] = std::move(image);
    return true;
}

// Brings the area up to date with the server's notices and asks for what changed since the
// last ask (all of it at first, after a change of the area and where the server cannot tell
// what changed); none when the capture cannot go on (`failure`).
std::optional<RunTicks::Asked> RunTicks::askNext(const CaptureConfiguration& configuration, std::optional<CaptureError>& failure)
{
    xcb_connection_t* c = c_;
    bool changed = false;
    while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
        // An error (a window shown into that went away, say) says nothing of the area.
        if (event->response_type != 0)
            changed = changed || !damage_->notice(event);
        std::free(event);
    }
    if (changed)
        area_ = outputArea(c, root_, run_.output);
    if (xcb_connection_has_error(c)) {
        failure = lostServer();
        return std::nullopt;
    }
    if (!area_) {
        failure = displayGone();
        return std::nullopt;
    }
    const bool direct = writesFrames(configuration);
    if (sharedMemory_ && !direct) {
        const std::uint32_t* before = shared_->pixels();
        if (!shared_->reserve(std::size_t(area_->width) * std::size_t(area_->height) * 4)) {
            sharedMemory_ = false;
            if (xcb_connection_has_error(c)) {
                failure = lostServer();
                return std::nullopt;
            }
        }
        changed = changed || shared_->pixels() != before || !sharedMemory_;
    }
    if (changed || direct != direct_ || area_->width != frames_.width() || area_->height != frames_.height())
        restart(configuration);

    Asked a;
    std::optional<std::vector<xcb_rectangle_t>> damaged = damage_->take();
    if (frames_.wantsWhole() || !damaged) {
        a.parts = {PixelRect{0, 0, area_->width, area_->height}};
        damage_->readsWhole();
    } else {
        a.parts = damagedParts(*damaged, *area_);
    }
    if (direct_) {
        // What changed is known now; the buffer the frame goes to is read where it lacks it.
        for (const PixelRect& part : a.parts)
            frames_.wroteInPlace(part);
        a.parts.clear();
        std::optional<FrameAssembler::Claim> claim = frames_.claim(configuration.queueDepth);
        if (noMemory_) {
            // The server takes no more memory: frames are copied from here on.
            noMemory_ = false;
            sharedMemory_ = false;
            restart(configuration);
            a.parts = {PixelRect{0, 0, area_->width, area_->height}};
            damage_->readsWhole();
        } else if (claim) {
            a.buffer = claim->buffer;
            a.reads = rowBands(claim->parts, area_->width);
        }
    }
    if (!direct_)
        a.reads = sharedMemory_ ? rowBands(a.parts, area_->width) : a.parts;
    a.pointer = configuration.showsCursor && pointer_;
    if (a.pointer)
        a.pointerRequest = xcb_xfixes_get_cursor_image(c);
    for (const PixelRect& r : a.reads) {
        const std::int16_t x = std::int16_t(area_->x + r.x), y = std::int16_t(area_->y + r.y);
        const auto w = std::uint16_t(r.width), h = std::uint16_t(r.height);
        a.requests.push_back(sharedMemory_ ? xcb_shm_get_image(c, root_, x, y, w, h, ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP,
                                                               imageOf(a).segment(),
                                                               std::uint32_t(std::size_t(r.y) * std::size_t(area_->width) * 4))
                                                 .sequence
                                           : xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, root_, x, y, w, h, ~0u).sequence);
    }
    // Answered after all the others.
    a.last = xcb_get_input_focus(c).sequence;
    xcb_flush(c);
    return a;
}

// Takes the answers in; false when one of them did not hold its pixels. `fallBack`: the
// server will not fill shared memory for us after all.
bool RunTicks::collect(const Asked& a, std::optional<CaptureError>& failure, bool& fallBack)
{
    xcb_connection_t* c = c_;
    bool complete = true;
    for (std::size_t i = 0; i < a.reads.size(); ++i) {
        if (!complete) {
            xcb_discard_reply(c, a.requests[i]);
            continue;
        }
        const PixelRect& r = a.reads[i];
        const std::size_t bytes = std::size_t(r.width) * std::size_t(r.height) * 4;
        const std::uint32_t* pixels = nullptr;
        Reply<xcb_get_image_reply_t> copy;
        xcb_generic_error_t* error = nullptr;
        if (sharedMemory_) {
            pixels = imageOf(a).answer(xcb_shm_get_image_cookie_t{a.requests[i]},
                                       std::size_t(r.y) * std::size_t(area_->width) * 4, bytes, &error);
        } else {
            copy.reset(xcb_get_image_reply(c, xcb_get_image_cookie_t{a.requests[i]}, &error));
            if (copy && std::size_t(xcb_get_image_data_length(copy.get())) >= bytes)
                pixels = reinterpret_cast<const std::uint32_t*>(xcb_get_image_data(copy.get()));
        }
        if (xcb_connection_has_error(c)) {
            std::free(error);
            failure = lostServer();
            return false;
        }
        // Without pixels the screen changed under the request (its notice comes next).
        if (!pixels && sharedMemory_ && error && error->error_code != XCB_MATCH)
            fallBack = true;
        std::free(error);
        if (!pixels) {
            complete = false;
            continue;
        }
        ++(sharedMemory_ ? run_.shared->sharedMemoryPictures : run_.shared->getImagePictures);
        if (!sharedMemory_)
            frames_.take(r, pixels, std::size_t(r.width));
    }
    return complete;
}

std::optional<CaptureTicks::Turn> RunTicks::takeIn(const CaptureConfiguration& configuration)
{
    if (!asked_)
        return std::nullopt;
    Turn result;
    std::optional<CaptureError>& failure = result.failure;
    void* last = nullptr;
    xcb_generic_error_t* error = nullptr;
    const bool in = xcb_poll_for_reply(c_, asked_->last, &last, &error);
    std::free(last);
    std::free(error);
    if (xcb_connection_has_error(c_)) {
        failure = lostServer();
        return result;
    }
    if (!in)
        return std::nullopt;

    // The shared image is only read once the server has written all that was asked.
    bool fallBack = false;
    const bool complete = collect(*asked_, failure, fallBack);
    std::optional<PointerPicture> pointerNow;
    if (asked_->pointer)
        pointerNow = pointerPicture(c_, asked_->pointerRequest, *area_);
    const std::vector<PixelRect> parts = std::move(asked_->parts);
    const bool written = asked_->buffer.has_value();
    asked_.reset();
    if (failure)
        return result;
    if (fallBack) {
        sharedMemory_ = false;
        shared_->release();
    }
    if (!complete) {
        frames_.unclaim();
        area_ = outputArea(c_, root_, run_.output);
        if (area_)
            restart(configuration);
        return result;
    }
    if (written)
        frames_.written();
    else if (sharedMemory_)
        for (const PixelRect& part : parts)
            frames_.wroteInPlace(part);

    const int width = std::max(1, configuration.width);
    const int height = std::max(1, configuration.height);
    CaptureSample sample;
    int status = framestatus::kIdle;
    if (first_ || frames_.due(width, height, pointerNow)) {
        sample.image = frames_.frame(width, height, configuration.queueDepth, pointerNow);
        // Without a buffer (all of them still held) the frame is dropped.
        if (!sample.image)
            return result;
        status = first_ ? framestatus::kStarted : framestatus::kComplete;
        first_ = false;
    }
    sample.status = Value(double(status));
    result.sample = std::move(sample);
    return result;
}

void RunTicks::prepare(const CaptureConfiguration& configuration)
{
    if (!prepared_)
        prepared_ = takeIn(configuration);
}

CaptureTicks::Turn RunTicks::turn(const CaptureConfiguration& configuration)
{
    Turn result;
    if (prepared_)
        result = std::move(*std::exchange(prepared_, std::nullopt));
    else if (std::optional<Turn> made = takeIn(configuration))
        result = std::move(*made);
    if (result.failure)
        return result;
    // The next frame is asked for before this one is shown: the server reads meanwhile.
    if (!asked_)
        asked_ = askNext(configuration, result.failure);
    if (result.failure)
        result.sample.reset();
    return result;
}

} // namespace

void capture(const Run& run)
{
    auto ticks = std::make_shared<RunTicks>(run);
    bool started = false;
    const std::optional<CaptureError> failure = ticks->open(started);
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
    else
        post([stream = run.stream, generation = run.generation, ticks = std::move(ticks)] {
            if (auto s = stream.lock())
                s->adopt(generation, ticks);
        });
}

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
int X11ScreenCapture::deliveredPictures() const { return shared_->deliveredPictures; }

} // namespace vantile::platform::x11

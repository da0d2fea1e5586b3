#include "platform/x11/frame_assembler.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>

namespace vantile::platform::x11 {
namespace {

// Frames are 0xAARRGGBB words of a little-endian machine; the picture is opaque.
constexpr std::uint32_t kOpaque = 0xff000000u;

// Past this many remembered changes a buffer that far behind is filled whole.
constexpr std::size_t kRememberedChanges = 64;

PixelRect intersected(const PixelRect& a, const PixelRect& b)
{
    const int x0 = std::max(a.x, b.x);
    const int y0 = std::max(a.y, b.y);
    const int x1 = std::min(a.x + a.width, b.x + b.width);
    const int y1 = std::min(a.y + a.height, b.y + b.height);
    return {x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
}

// For each frame pixel along one axis, the first source pixel it takes; one more entry ends
// the last.
std::vector<int> edges(int from, int to)
{
    std::vector<int> e(std::size_t(to) + 1);
    for (int i = 0; i <= to; ++i)
        e[std::size_t(i)] = int(std::int64_t(i) * from / to);
    return e;
}

// The same pixels as these rectangles, each covered once: bands of rows, and in each band the
// runs of columns that some rectangle spans. Buffers fall behind by overlapping changes (a
// picture that moves), which would otherwise be filled as often as they overlap.
std::vector<PixelRect> disjoint(const std::vector<PixelRect>& rects)
{
    std::vector<int> edges;
    for (const PixelRect& r : rects)
        if (!r.empty()) {
            edges.push_back(r.y);
            edges.push_back(r.y + r.height);
        }
    std::sort(edges.begin(), edges.end());
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
    std::vector<PixelRect> out;
    std::vector<std::pair<int, int>> runs;
    for (std::size_t i = 0; i + 1 < edges.size(); ++i) {
        const int top = edges[i], bottom = edges[i + 1];
        runs.clear();
        for (const PixelRect& r : rects)
            if (!r.empty() && r.y <= top && r.y + r.height >= bottom)
                runs.emplace_back(r.x, r.x + r.width);
        std::sort(runs.begin(), runs.end());
        const std::size_t first = out.size();
        for (const auto& [x0, x1] : runs) {
            if (out.size() > first && out.back().x + out.back().width >= x0)
                out.back().width = std::max(out.back().width, x1 - out.back().x);
            else
                out.push_back({x0, top, x1 - x0, bottom - top});
        }
    }
    return out;
}

// The most bytes whose sum a 16-bit lane holds.
constexpr std::uint64_t kLaneSums = 257;

// The rounded mean of `n` bytes that sum to `sum`, for n up to kLaneSums: exact, by a
// multiplication with 2^32 / n rounded up.
std::uint32_t mean(std::uint32_t n, std::uint64_t sum)
{
    static const auto reciprocals = [] {
        std::array<std::uint64_t, kLaneSums + 1> r{};
        for (std::uint64_t d = 1; d < r.size(); ++d)
            r[d] = ((std::uint64_t(1) << 32) + d - 1) / d;
        return r;
    }();
    return std::uint32_t(((sum + n / 2) * reciprocals[n]) >> 32);
}

Rect asRect(const PixelRect& r)
{
    return Rect{double(r.x), double(r.y), double(r.width), double(r.height)};
}

} // namespace

void FrameAssembler::reset(int width, int height, const std::uint32_t* inPlace)
{
    width_ = std::max(0, width);
    height_ = std::max(0, height);
    if (memory_) {
        // Buffers in the owner's memory are not filled by copying.
        memory_ = nullptr;
        pool_.clear();
        columns_.clear();
        rows_.clear();
        frameWidth_ = frameHeight_ = 0;
    }
    claimed_.reset();
    if (inPlace) {
        own_ = {};
        area_ = inPlace;
    } else {
        own_.assign(std::size_t(width_) * std::size_t(height_), 0);
        area_ = own_.data();
    }
    wantsWhole_ = true;
    changes_.clear();
    // Buffers that still show the old area are filled whole when they come back.
    for (Slot& slot : pool_)
        slot.version = 0;
    madeVersion_ = 0;
    ++version_;
    if (!columns_.empty() && frameWidth_ > 0) {
        columns_ = edges(width_, frameWidth_);
        rows_ = edges(height_, frameHeight_);
    }
}

void FrameAssembler::reset(int width, int height, BufferMemory memory)
{
    width_ = std::max(0, width);
    height_ = std::max(0, height);
    own_ = {};
    area_ = nullptr;
    memory_ = std::move(memory);
    claimed_.reset();
    wantsWhole_ = true;
    changes_.clear();
    pool_.clear();
    frameWidth_ = width_;
    frameHeight_ = height_;
    columns_.clear();
    rows_.clear();
    madeVersion_ = 0;
    ++version_;
}

bool FrameAssembler::take(const PixelRect& part, const std::uint32_t* pixels, std::size_t stride)
{
    const PixelRect r = intersected(part, {0, 0, width_, height_});
    if (r.empty() || memory_ || area_ != own_.data())
        return false;
    if (r == PixelRect{0, 0, width_, height_})
        wantsWhole_ = false;
    int first = -1, last = -1;
    for (int y = r.y; y < r.y + r.height; ++y) {
        const std::uint32_t* from = pixels + std::size_t(y - part.y) * stride + std::size_t(r.x - part.x);
        std::uint32_t* to = own_.data() + std::size_t(y) * std::size_t(width_) + std::size_t(r.x);
        // Kept opaque, so that a frame of the area's size is filled by plain copies.
        std::uint32_t differs = 0;
        for (int x = 0; x < r.width; ++x) {
            const std::uint32_t p = from[x] | kOpaque;
            differs |= p ^ to[x];
            to[x] = p;
        }
        if (differs != 0) {
            if (first < 0)
                first = y;
            last = y;
        }
    }
    if (first < 0)
        return false;
    changed({r.x, first, r.width, last + 1 - first});
    return true;
}

void FrameAssembler::wroteInPlace(const PixelRect& part)
{
    const PixelRect r = intersected(part, {0, 0, width_, height_});
    if (r.empty() || (!memory_ && area_ == own_.data()))
        return;
    if (r == PixelRect{0, 0, width_, height_})
        wantsWhole_ = false;
    changed(r);
}

void FrameAssembler::changed(const PixelRect& part)
{
    ++version_;
    changes_.push_back({version_, part});
    prune();
}

void FrameAssembler::prune()
{
    if (changes_.size() <= kRememberedChanges)
        return;
    // Changes every buffer and the last frame already show are needed by nobody.
    std::uint64_t oldest = madeVersion_;
    for (const Slot& slot : pool_)
        if (slot.version != 0)
            oldest = std::min(oldest, slot.version);
    if (oldest != 0)
        std::erase_if(changes_, [oldest](const Change& c) { return c.version <= oldest; });
    if (changes_.size() <= kRememberedChanges)
        return;
    // Those that far behind fill whole; everybody else sees the change as the whole area.
    changes_.clear();
    ++version_;
    changes_.push_back({version_, {0, 0, width_, height_}});
}

std::optional<std::vector<PixelRect>> FrameAssembler::changesSince(std::uint64_t version) const
{
    if (version == 0)
        return std::nullopt;
    std::vector<PixelRect> parts;
    const bool known = changes_.empty() ? version == version_ : changes_.front().version <= version + 1;
    if (!known)
        return std::nullopt;
    for (const Change& c : changes_)
        if (c.version > version)
            parts.push_back(c.part);
    return parts;
}

bool FrameAssembler::due(int width, int height, const std::optional<PointerPicture>& pointer) const
{
    if (madeVersion_ != version_ || width != frameWidth_ || height != frameHeight_ || pool_.empty())
        return true;
    if (pointer.has_value() != madePointer_.has_value())
        return true;
    return pointer && !pointer->sameAs(*madePointer_);
}

PixelRect FrameAssembler::toFrame(const PixelRect& part) const
{
    if (frameWidth_ == width_ && frameHeight_ == height_)
        return part;
    // Every frame pixel whose source pixels meet the part, give or take one.
    const auto span = [](int start, int length, int from, int to) {
        const int first = std::max(0, int(std::int64_t(start) * to / from) - 1);
        const int end = std::min(to, int((std::int64_t(start + length) * to + from - 1) / from) + 1);
        return std::pair{first, end - first};
    };
    const auto [x, w] = span(part.x, part.width, width_, frameWidth_);
    const auto [y, h] = span(part.y, part.height, height_, frameHeight_);
    return {x, y, w, h};
}

// The frame's pixels in `rect` from the kept picture: each the mean of the source pixels it
// covers, the nearest one when enlarging.
void FrameAssembler::fill(FrameBuffer& frame, const PixelRect& wanted)
{
    const PixelRect r = intersected(wanted, {0, 0, frame.width, frame.height});
    if (r.empty() || !area_ || width_ <= 0 || height_ <= 0)
        return;
    written_ += std::uint64_t(r.width) * std::uint64_t(r.height);
    const int w = frame.width;
    std::uint32_t* out = frame.pixels.data();
    if (w == width_ && frame.height == height_) {
        // The server's copy leaves the fourth byte as it comes.
        for (int y = r.y; y < r.y + r.height; ++y) {
            const std::uint32_t* from = area_ + std::size_t(y) * std::size_t(width_) + std::size_t(r.x);
            std::uint32_t* to = out + std::size_t(y) * std::size_t(w) + std::size_t(r.x);
            for (int x = 0; x < r.width; ++x)
                to[x] = from[x] | kOpaque;
        }
        return;
    }
    // The most area pixels one frame pixel covers.
    const std::uint64_t box = std::uint64_t((width_ + w - 1) / w) * std::uint64_t((height_ + frame.height - 1) / frame.height);
    if (box > kLaneSums) {
        fillLargeBoxes(frame, r);
        return;
    }
    // A frame pixel is the mean of the area's pixels it covers. The blue, green and red bytes of a
    // pixel are spread to 16-bit lanes of one word, so that a sum of up to 257 pixels is one
    // addition per pixel: the columns of the rows a frame row covers are summed first, then the
    // columns each frame pixel covers; the divisions are multiplications.
    const int first = columns_[std::size_t(r.x)];
    const int last = std::min(width_, std::max(columns_[std::size_t(r.x + r.width)], columns_[std::size_t(r.x + r.width - 1)] + 1));
    std::vector<std::uint64_t>& sums = columnSums_;
    sums.resize(std::size_t(last - first));
    for (int y = r.y; y < r.y + r.height; ++y) {
        const int y0 = rows_[std::size_t(y)];
        const int y1 = std::max(y0 + 1, rows_[std::size_t(y) + 1]);
        std::fill(sums.begin(), sums.end(), 0);
        for (int sy = y0; sy < y1; ++sy) {
            const std::uint32_t* row = area_ + std::size_t(sy) * std::size_t(width_) + std::size_t(first);
            for (std::size_t i = 0; i < sums.size(); ++i) {
                const std::uint64_t p = row[i];
                sums[i] += (p & 0xff) | (p & 0xff00) << 8 | (p & 0xff0000) << 16;
            }
        }
        std::uint32_t* to = out + std::size_t(y) * std::size_t(w);
        for (int x = r.x; x < r.x + r.width; ++x) {
            const int x0 = columns_[std::size_t(x)];
            const int x1 = std::max(x0 + 1, columns_[std::size_t(x) + 1]);
            const std::uint32_t n = std::uint32_t(y1 - y0) * std::uint32_t(x1 - x0);
            std::uint64_t sum = 0;
            for (int sx = x0; sx < x1; ++sx)
                sum += sums[std::size_t(sx - first)];
            to[x] = kOpaque | mean(n, sum & 0xffff) | mean(n, sum >> 16 & 0xffff) << 8 | mean(n, sum >> 32 & 0xffff) << 16;
        }
    }
}

// Frames so much smaller than the area that a frame pixel covers more pixels than a lane sums.
void FrameAssembler::fillLargeBoxes(FrameBuffer& frame, const PixelRect& r)
{
    std::uint32_t* out = frame.pixels.data();
    for (int y = r.y; y < r.y + r.height; ++y) {
        const int y0 = rows_[std::size_t(y)];
        const int y1 = std::max(y0 + 1, rows_[std::size_t(y) + 1]);
        for (int x = r.x; x < r.x + r.width; ++x) {
            const int x0 = columns_[std::size_t(x)];
            const int x1 = std::max(x0 + 1, columns_[std::size_t(x) + 1]);
            std::uint64_t blue = 0, green = 0, red = 0;
            for (int sy = y0; sy < y1; ++sy) {
                const std::uint32_t* row = area_ + std::size_t(sy) * std::size_t(width_);
                for (int sx = x0; sx < x1; ++sx) {
                    const std::uint32_t p = row[sx];
                    blue += p & 0xff;
                    green += (p >> 8) & 0xff;
                    red += (p >> 16) & 0xff;
                }
            }
            const std::uint64_t n = std::uint64_t(y1 - y0) * std::uint64_t(x1 - x0);
            const auto rounded = [n](std::uint64_t sum) { return std::uint32_t((sum + n / 2) / n); };
            out[std::size_t(y) * std::size_t(frame.width) + std::size_t(x)] = rounded(blue) | rounded(green) << 8 | rounded(red) << 16 | kOpaque;
        }
    }
}

// Draws the pointer over the frame where the area shows it; where it drew.
std::optional<PixelRect> FrameAssembler::drawPointer(FrameBuffer& frame, const PointerPicture& pointer)
{
    const int cw = pointer.width;
    const int ch = pointer.height;
    if (cw <= 0 || ch <= 0 || pointer.pixels.size() < std::size_t(cw) * std::size_t(ch) || width_ <= 0 || height_ <= 0)
        return std::nullopt;
    const double sx = double(frame.width) / width_;
    const double sy = double(frame.height) / height_;
    const int x0 = std::max(0, int(std::floor(pointer.x * sx)));
    const int x1 = std::min(frame.width, int(std::ceil((pointer.x + cw) * sx)));
    const int y0 = std::max(0, int(std::floor(pointer.y * sy)));
    const int y1 = std::min(frame.height, int(std::ceil((pointer.y + ch) * sy)));
    if (x0 >= x1 || y0 >= y1)
        return std::nullopt;
    for (int y = y0; y < y1; ++y) {
        const int v = int(std::floor((y + 0.5) / sy)) - pointer.y;
        if (v < 0 || v >= ch)
            continue;
        for (int x = x0; x < x1; ++x) {
            const int u = int(std::floor((x + 0.5) / sx)) - pointer.x;
            if (u < 0 || u >= cw)
                continue;
            const std::uint32_t p = pointer.pixels[std::size_t(v) * std::size_t(cw) + std::size_t(u)];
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
    return PixelRect{x0, y0, x1 - x0, y1 - y0};
}

FrameAssembler::Slot* FrameAssembler::leastBehind()
{
    Slot* slot = nullptr;
    for (Slot& s : pool_)
        if (s.buffer.use_count() == 1 && (!slot || s.version > slot->version))
            slot = &s;
    if (slot) {
        // Whoever let go of it last is done reading it.
        std::atomic_thread_fence(std::memory_order_acquire);
    }
    return slot;
}

std::shared_ptr<FrameBuffer> FrameAssembler::newBuffer(int width, int height)
{
    auto buffer = std::make_shared<FrameBuffer>();
    buffer->width = width;
    buffer->height = height;
    buffer->bytesPerRow = std::size_t(width) * 4;
    return buffer;
}

std::optional<FrameAssembler::Claim> FrameAssembler::claim(int depth)
{
    if (!memory_ || claimed_)
        return std::nullopt;
    Slot* slot = leastBehind();
    if (!slot) {
        if (pool_.size() >= std::size_t(std::max(1, depth)))
            return std::nullopt;
        auto buffer = newBuffer(width_, height_);
        if (!memory_(pool_.size(), *buffer)
            || buffer->pixels.size() < std::size_t(width_) * std::size_t(height_))
            return std::nullopt;
        pool_.push_back({std::move(buffer), 0, std::nullopt});
        slot = &pool_.back();
    }
    std::vector<PixelRect> behind;
    if (const auto parts = changesSince(slot->version)) {
        behind = *parts;
        if (slot->pointer)
            behind.push_back(*slot->pointer);
    } else {
        behind = {{0, 0, width_, height_}};
    }
    claimed_ = std::size_t(slot - pool_.data());
    claimedVersion_ = version_;
    return Claim{*claimed_, disjoint(behind)};
}

void FrameAssembler::written()
{
    if (!claimed_)
        return;
    Slot& slot = pool_[*claimed_];
    slot.version = claimedVersion_;
    slot.pointer.reset();
    claimed_.reset();
}

void FrameAssembler::unclaim()
{
    if (!claimed_)
        return;
    // Partly written, perhaps: it shows nothing known.
    pool_[*claimed_].version = 0;
    pool_[*claimed_].pointer.reset();
    claimed_.reset();
}

std::shared_ptr<FrameBuffer> FrameAssembler::frame(int width, int height, int depth,
                                                   const std::optional<PointerPicture>& pointer)
{
    width = std::max(1, width);
    height = std::max(1, height);
    if (memory_)
        return writtenFrame(width, height, pointer);
    const bool sameSize = width == frameWidth_ && height == frameHeight_;
    if (!sameSize) {
        pool_.clear();
        frameWidth_ = width;
        frameHeight_ = height;
        columns_ = edges(width_, width);
        rows_ = edges(height_, height);
    }
    Slot* slot = leastBehind();
    if (!slot) {
        if (pool_.size() >= std::size_t(std::max(1, depth)))
            return nullptr;
        auto buffer = newBuffer(width, height);
        buffer->pixels.resize(std::size_t(width) * std::size_t(height));
        pool_.push_back({std::move(buffer), 0, std::nullopt});
        slot = &pool_.back();
    }
    FrameBuffer& frame = *slot->buffer;

    // Where this buffer is behind, and where the frame differs from the last one made.
    const PixelRect whole{0, 0, width, height};
    std::vector<PixelRect> stale;
    if (const auto parts = changesSince(slot->version)) {
        for (const PixelRect& p : *parts)
            stale.push_back(toFrame(p));
        if (slot->pointer)
            stale.push_back(*slot->pointer);
    } else {
        stale = {whole};
    }
    std::optional<std::vector<Rect>> differences = sameSize ? differencesFromMade() : std::nullopt;
    for (const PixelRect& r : disjoint(stale))
        fill(frame, r);
    return finish(*slot, std::move(differences), pointer);
}

std::shared_ptr<FrameBuffer> FrameAssembler::writtenFrame(int width, int height, const std::optional<PointerPicture>& pointer)
{
    if (width != width_ || height != height_ || claimed_)
        return nullptr;
    // The buffer just written: up to date, and without a pointer drawn in that would have to
    // be taken out again.
    Slot* slot = nullptr;
    for (Slot& s : pool_)
        if (s.buffer.use_count() == 1 && s.version == version_ && !s.pointer)
            slot = &s;
    if (!slot)
        return nullptr;
    return finish(*slot, differencesFromMade(), pointer);
}

std::optional<std::vector<Rect>> FrameAssembler::differencesFromMade() const
{
    if (madeVersion_ == 0)
        return std::nullopt;
    const auto parts = changesSince(madeVersion_);
    if (!parts)
        return std::nullopt;
    std::vector<Rect> differences;
    for (const PixelRect& p : *parts)
        differences.push_back(asRect(toFrame(p)));
    if (madePointerRect_)
        differences.push_back(asRect(*madePointerRect_));
    return differences;
}

std::shared_ptr<FrameBuffer> FrameAssembler::finish(Slot& slot, std::optional<std::vector<Rect>> differences,
                                                    const std::optional<PointerPicture>& pointer)
{
    FrameBuffer& frame = *slot.buffer;
    slot.pointer = pointer ? drawPointer(frame, *pointer) : std::nullopt;
    if (differences && slot.pointer)
        differences->push_back(asRect(*slot.pointer));
    frame.changes = std::move(differences);
    slot.version = version_;
    madeVersion_ = version_;
    madePointerRect_ = slot.pointer;
    madePointer_ = pointer;
    return slot.buffer;
}

} // namespace vantile::platform::x11

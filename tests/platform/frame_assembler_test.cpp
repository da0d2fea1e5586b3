// The X11 capture's frames from a screen area that changes in parts: nothing is copied for a
// frame in which nothing changed, a buffer back from the view is brought up to date only where
// it is behind, and every frame still shows the whole area as it is.
#include "platform/display_services.h"

#ifdef VANTILE_HAVE_X11_PLATFORM

#include "platform/x11/frame_assembler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

namespace vantile::platform::x11 {
namespace {

// A screen area whose pixels the test sets, read by the assembler part by part.
struct Screen {
    int width;
    int height;
    std::vector<std::uint32_t> pixels;

    Screen(int w, int h) : width(w), height(h), pixels(std::size_t(w) * std::size_t(h))
    {
        for (std::size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = std::uint32_t(i * 2654435761u) & 0xffffff;
    }
    void paint(const PixelRect& r, std::uint32_t rgb)
    {
        for (int y = r.y; y < r.y + r.height; ++y)
            for (int x = r.x; x < r.x + r.width; ++x)
                pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)] = rgb;
    }
    // What the server answers for a part: its rows packed.
    bool give(FrameAssembler& a, const PixelRect& r) const
    {
        std::vector<std::uint32_t> part;
        for (int y = r.y; y < r.y + r.height; ++y)
            for (int x = r.x; x < r.x + r.width; ++x)
                part.push_back(pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)]);
        return a.take(r, part.data(), std::size_t(r.width));
    }
    // The frame every frame of that size must equal, made from the whole area.
    std::vector<std::uint32_t> expected(int w, int h) const
    {
        FrameAssembler whole;
        whole.reset(width, height);
        give(whole, {0, 0, width, height});
        return whole.frame(w, h, 1, std::nullopt)->pixels.toVector();
    }
};

TEST(FrameAssembler, CopiesOnlyWhatChanged)
{
    Screen screen(64, 48);
    FrameAssembler a;
    a.reset(64, 48);
    EXPECT_TRUE(a.wantsWhole());
    screen.give(a, {0, 0, 64, 48});
    EXPECT_FALSE(a.wantsWhole());
    ASSERT_TRUE(a.due(64, 48, std::nullopt));
    FrameRef first = a.frame(64, 48, 1, std::nullopt);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->pixels.toVector(), screen.expected(64, 48));
    EXPECT_FALSE(first->changes) << "the first frame differs everywhere";
    EXPECT_EQ(first->pixels[0] >> 24, 0xffu) << "opaque";
    const std::uint64_t written = a.writtenPixels();
    EXPECT_EQ(written, 64u * 48u);

    // Damage over pixels that did not change: no new frame, nothing copied.
    EXPECT_FALSE(screen.give(a, {10, 10, 20, 20}));
    EXPECT_FALSE(a.due(64, 48, std::nullopt));
    EXPECT_EQ(a.writtenPixels(), written);
    first.reset();

    // A change: the buffer back from the view is brought up to date in that part alone, and
    // the frame says where it differs.
    screen.paint({5, 6, 7, 8}, 0x123456);
    EXPECT_TRUE(screen.give(a, {0, 0, 20, 20}));
    ASSERT_TRUE(a.due(64, 48, std::nullopt));
    const FrameRef second = a.frame(64, 48, 1, std::nullopt);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->pixels.toVector(), screen.expected(64, 48));
    // The rows of the part read that differ.
    EXPECT_EQ(a.writtenPixels() - written, 20u * 8u);
    ASSERT_TRUE(second->changes);
    EXPECT_EQ(*second->changes, (std::vector<Rect>{{0, 6, 20, 8}}));
    // Held by the view, the only buffer cannot take the next frame.
    screen.paint({30, 30, 2, 2}, 0xff0000);
    screen.give(a, {30, 30, 2, 2});
    EXPECT_FALSE(a.frame(64, 48, 1, std::nullopt));
}

// A buffer that comes back after several frames catches up with all of them; a scaled frame
// takes the mean of the pixels it covers; the pointer is drawn and wiped where it was.
TEST(FrameAssembler, BuffersCatchUpScaledAndWithThePointer)
{
    const struct {
        int width, height;
    } sizes[] = {{64, 48}, {32, 24}, {50, 30}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
        Screen screen(64, 48);
        FrameAssembler a;
        a.reset(64, 48);
        screen.give(a, {0, 0, 64, 48});
        PointerPicture pointer;
        pointer.width = pointer.height = 4;
        pointer.pixels.assign(16, 0xffffffffu);
        pointer.x = 20;
        pointer.y = 10;
        std::vector<FrameRef> held;
        for (int step = 0; step < 6; ++step) {
            screen.paint({step * 7, step * 5, 9, 6}, 0x0000ffu * std::uint32_t(step + 1));
            screen.give(a, {step * 7, step * 5, 9, 6});
            if (step == 3)
                pointer.x += 9; // the pointer moves
            const FrameRef f = a.frame(size.width, size.height, 3, pointer);
            ASSERT_TRUE(f);
            // Without the pointer the frame is the area's; under it, white.
            std::vector<std::uint32_t> want = screen.expected(size.width, size.height);
            const double sx = double(size.width) / 64, sy = double(size.height) / 48;
            int drawn = 0;
            for (int y = 0; y < size.height; ++y)
                for (int x = 0; x < size.width; ++x) {
                    const double u = (x + 0.5) / sx - pointer.x, v = (y + 0.5) / sy - pointer.y;
                    if (u >= 0 && u < 4 && v >= 0 && v < 4) {
                        want[std::size_t(y) * std::size_t(size.width) + std::size_t(x)] = 0xffffffffu;
                        ++drawn;
                    }
                }
            EXPECT_GT(drawn, 0);
            EXPECT_EQ(f->pixels.toVector(), want) << "step " << step;
            // The view holds two frames at a time.
            held.push_back(f);
            if (held.size() > 2)
                held.erase(held.begin());
        }
        // The pointer standing still over a still area: nothing to make.
        EXPECT_FALSE(a.due(size.width, size.height, pointer));
        pointer.serial = 7; // a new shape
        EXPECT_TRUE(a.due(size.width, size.height, pointer));
        EXPECT_TRUE(a.due(size.width, size.height, std::nullopt));
    }
}

// A smaller frame is the rounded mean of the area's pixels each frame pixel covers, blue, green
// and red each (the full-screen stream's 1920 × 1080 onto 1280 × 720 is the first ratio), also
// where one frame pixel covers more pixels than a lane of sums holds.
TEST(FrameAssembler, SmallerFramesAreTheMeanOfThePixelsCovered)
{
    const struct {
        int areaWidth, areaHeight, width, height;
    } cases[] = {{96, 54, 64, 36}, {64, 48, 50, 30}, {70, 21, 10, 3}, {400, 300, 20, 15}, {33, 17, 33, 16}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.areaWidth) + "x" + std::to_string(c.areaHeight) + " to " + std::to_string(c.width) + "x"
                     + std::to_string(c.height));
        Screen screen(c.areaWidth, c.areaHeight);
        std::vector<std::uint32_t> want;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) {
                const int x0 = x * c.areaWidth / c.width, x1 = std::max(x0 + 1, (x + 1) * c.areaWidth / c.width);
                const int y0 = y * c.areaHeight / c.height, y1 = std::max(y0 + 1, (y + 1) * c.areaHeight / c.height);
                std::uint32_t pixel = 0xff000000u;
                for (int shift : {0, 8, 16}) {
                    std::uint64_t sum = 0;
                    for (int sy = y0; sy < y1; ++sy)
                        for (int sx = x0; sx < x1; ++sx)
                            sum += screen.pixels[std::size_t(sy) * std::size_t(c.areaWidth) + std::size_t(sx)] >> shift & 0xff;
                    const std::uint64_t n = std::uint64_t(x1 - x0) * std::uint64_t(y1 - y0);
                    pixel |= std::uint32_t((sum + n / 2) / n) << shift;
                }
                want.push_back(pixel);
            }
        EXPECT_EQ(screen.expected(c.width, c.height), want);
    }
}

// A long run of small changes, with the view holding two frames at a time: a buffer coming
// back catches up with the few changes it missed, however many changes the run has seen.
TEST(FrameAssembler, ALongRunCatchesUpOnlyWhereBehind)
{
    Screen screen(64, 48);
    FrameAssembler a;
    a.reset(64, 48);
    screen.give(a, {0, 0, 64, 48});
    std::vector<FrameRef> held;
    for (int step = 0; step < 200; ++step) {
        // A 12 × 12 square moving by two pixels: the parts a buffer missed overlap.
        const PixelRect square{(step * 2) % 50, 20, 12, 12};
        screen.paint(square, 0x010203u * std::uint32_t(step + 1));
        screen.give(a, square);
        const std::uint64_t before = a.writtenPixels();
        const FrameRef f = a.frame(64, 48, 3, std::nullopt);
        ASSERT_TRUE(f) << "step " << step;
        ASSERT_EQ(f->pixels.toVector(), screen.expected(64, 48)) << "step " << step;
        if (step >= 3) {
            // At most the three squares it missed, never the whole area again.
            EXPECT_LE(a.writtenPixels() - before, 3u * 12u * 12u) << "step " << step;
        }
        held.push_back(f);
        if (held.size() > 2)
            held.erase(held.begin());
    }
}

// Frames of the area's size that the server writes straight into their buffers: each buffer
// is claimed with just the parts it lacks (its old pointer among them), nothing is copied, the
// pool never grows past its depth, and each frame says where it differs from the one before.
TEST(FrameAssembler, FramesTheServerWritesItself)
{
    Screen screen(64, 48);
    std::vector<std::vector<std::uint32_t>> memory;
    FrameAssembler a;
    a.reset(64, 48, [&memory](std::size_t index, FrameBuffer& buffer) {
        if (index >= 3)
            return false;
        memory.resize(index + 1);
        memory[index].assign(64 * 48, 0xdeadbeefu);
        buffer.pixels.share(memory[index].data(), memory[index].size(), std::make_shared<int>());
        return true;
    });
    EXPECT_TRUE(a.wantsWhole());
    // The owner writes what a claim names, and not a pixel more.
    std::uint64_t claimed = 0;
    const auto write = [&](const FrameAssembler::Claim& claim) {
        for (const PixelRect& r : claim.parts) {
            claimed += std::uint64_t(r.width) * std::uint64_t(r.height);
            for (int y = r.y; y < r.y + r.height; ++y)
                for (int x = r.x; x < r.x + r.width; ++x) {
                    const std::size_t i = std::size_t(y) * 64 + std::size_t(x);
                    memory[claim.buffer][i] = screen.pixels[i];
                }
        }
        a.written();
    };
    PointerPicture pointer;
    pointer.width = pointer.height = 4;
    pointer.pixels.assign(16, 0xffffffffu);
    pointer.x = 20;
    pointer.y = 10;
    const auto withPointer = [&] {
        std::vector<std::uint32_t> want = screen.pixels;
        for (int y = pointer.y; y < pointer.y + 4; ++y)
            for (int x = pointer.x; x < pointer.x + 4; ++x)
                want[std::size_t(y) * 64 + std::size_t(x)] = 0xffffffffu;
        return want;
    };

    a.wroteInPlace({0, 0, 64, 48});
    EXPECT_FALSE(a.wantsWhole());
    std::optional<FrameAssembler::Claim> claim = a.claim(3);
    ASSERT_TRUE(claim);
    EXPECT_EQ(claim->parts, (std::vector<PixelRect>{{0, 0, 64, 48}})) << "a new buffer lacks everything";
    EXPECT_FALSE(a.frame(64, 48, 3, pointer)) << "not before the claim is written";
    write(*claim);
    FrameRef f = a.frame(64, 48, 3, pointer);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->pixels.data(), memory[claim->buffer].data()) << "the frame is the written memory itself";
    EXPECT_EQ(f->pixels.toVector(), withPointer());
    EXPECT_FALSE(f->changes);

    std::vector<FrameRef> held{f};
    std::vector<std::uint32_t> shown = withPointer();
    for (int step = 0; step < 40; ++step) {
        SCOPED_TRACE(step);
        // A 12 × 12 square moving by two pixels; now and then the pointer moves.
        const PixelRect square{(step * 2) % 50, 20, 12, 12};
        screen.paint(square, 0x010203u * std::uint32_t(step + 1));
        a.wroteInPlace(square);
        if (step % 7 == 3)
            pointer.x = (pointer.x + 9) % 56;
        claimed = 0;
        claim = a.claim(3);
        ASSERT_TRUE(claim);
        write(*claim);
        if (step >= 3) {
            // The squares it missed and the pointer it showed, never the whole area again.
            EXPECT_LE(claimed, 3u * 14u * 12u + 16u);
        }
        ASSERT_TRUE(a.due(64, 48, pointer));
        f = a.frame(64, 48, 3, pointer);
        ASSERT_TRUE(f);
        const std::vector<std::uint32_t> want = withPointer();
        ASSERT_EQ(f->pixels.toVector(), want);
        // Every pixel that differs from the frame before lies in a part the frame names.
        ASSERT_TRUE(f->changes);
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x) {
                const std::size_t i = std::size_t(y) * 64 + std::size_t(x);
                if (want[i] == shown[i])
                    continue;
                const bool named = std::any_of(f->changes->begin(), f->changes->end(), [x, y](const Rect& r) {
                    return x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height;
                });
                ASSERT_TRUE(named) << x << ", " << y;
            }
        shown = want;
        // The view holds two frames at a time.
        held.push_back(f);
        if (held.size() > 2)
            held.erase(held.begin());
    }
    EXPECT_EQ(memory.size(), 3u) << "one buffer for each frame that may be held or written";

    // Nothing changed and the pointer stands still: nothing to make.
    EXPECT_FALSE(a.due(64, 48, pointer));
    // The pointer leaves: the buffer written for it shows the area alone.
    claim = a.claim(3);
    ASSERT_TRUE(claim);
    write(*claim);
    ASSERT_TRUE(a.due(64, 48, std::nullopt));
    held.push_back(a.frame(64, 48, 3, std::nullopt));
    ASSERT_TRUE(held.back());
    EXPECT_EQ(held.back()->pixels.toVector(), screen.pixels);
    // With every buffer held there is none to claim.
    ASSERT_EQ(held.size(), 3u);
    EXPECT_FALSE(a.claim(3));
    // A claim given up (a read that failed) leaves that buffer knowing nothing.
    held.pop_back();
    claim = a.claim(3);
    ASSERT_TRUE(claim);
    EXPECT_TRUE(claim->parts.empty()) << "the buffer let go of is up to date";
    const std::size_t buffer = claim->buffer;
    a.unclaim();
    claim = a.claim(3);
    ASSERT_TRUE(claim);
    EXPECT_EQ(claim->buffer, buffer);
    EXPECT_EQ(claim->parts, (std::vector<PixelRect>{{0, 0, 64, 48}}));
}


// The server writes the area's copy itself (shared memory): the assembler copies nothing in,
// makes frames from that memory where it is told it changed, and makes them opaque whatever
// the server leaves in the fourth byte.
TEST(FrameAssembler, FramesFromACopyWrittenInPlace)
{
    for (const int frameWidth : {64, 32}) {
        SCOPED_TRACE(frameWidth);
        const int frameHeight = frameWidth * 3 / 4;
        Screen screen(64, 48);
        for (std::uint32_t& p : screen.pixels)
            p |= 0x5a000000u; // not opaque, as the server may leave it
        FrameAssembler a;
        a.reset(64, 48, screen.pixels.data());
        EXPECT_TRUE(a.wantsWhole());
        EXPECT_FALSE(screen.give(a, {0, 0, 8, 8})) << "nothing is copied into memory the server writes";
        a.wroteInPlace({0, 0, 64, 48});
        EXPECT_FALSE(a.wantsWhole());
        FrameRef f = a.frame(frameWidth, frameHeight, 2, std::nullopt);
        ASSERT_TRUE(f);
        EXPECT_EQ(f->pixels.toVector(), screen.expected(frameWidth, frameHeight));
        EXPECT_EQ(f->pixels[0] >> 24, 0xffu) << "opaque";
        EXPECT_FALSE(a.due(frameWidth, frameHeight, std::nullopt)) << "nothing written since";

        screen.paint({40, 30, 6, 5}, 0x00abcdefu);
        a.wroteInPlace({40, 30, 6, 5});
        ASSERT_TRUE(a.due(frameWidth, frameHeight, std::nullopt));
        f = a.frame(frameWidth, frameHeight, 2, std::nullopt); // a second buffer: the first is held
        ASSERT_TRUE(f);
        EXPECT_EQ(f->pixels.toVector(), screen.expected(frameWidth, frameHeight));
        f.reset();
        screen.paint({2, 3, 4, 4}, 0x00112233u);
        a.wroteInPlace({2, 3, 4, 4});
        const std::uint64_t before = a.writtenPixels();
        f = a.frame(frameWidth, frameHeight, 2, std::nullopt);
        ASSERT_TRUE(f);
        EXPECT_EQ(f->pixels.toVector(), screen.expected(frameWidth, frameHeight));
        ASSERT_TRUE(f->changes);
        // The buffer least behind catches up with the last part alone.
        EXPECT_LE(a.writtenPixels() - before, 6u * 6u);
    }
}

} // namespace
} // namespace vantile::platform::x11

#endif

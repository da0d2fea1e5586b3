/*
 * Renders a simulated display's picture into a FrameBuffer as opaque 0xAARRGGBB words. render()
 * rebuilds the cached still background through drawBackground only when the scene or buffer size
 * differs from the last one. It then copies that background and draws the moving bar and the frame
 * number over the copy. Points become pixels by the ratio of buffer size to scene size, or 1 when
 * the scene has no size. fill clips to the picture, so callers may pass rectangles that reach past
 * an edge.
 */
#include "platform/sim/capture_picture.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace vantile::platform::sim {
namespace {

// Clamping keeps a shaded channel from spilling into its neighbour.
std::uint32_t rgb(int r, int g, int b)
{
    return 0xFF000000u | (std::uint32_t(std::clamp(r, 0, 255)) << 16) | (std::uint32_t(std::clamp(g, 0, 255)) << 8)
        | std::uint32_t(std::clamp(b, 0, 255));
}

// A colour of the given hue (degrees) at full saturation and the given value (0...255).
void hue(double degrees, double value, int& r, int& g, int& b)
{
    // For example, -30 degrees becomes 330, so h = 5.5 and x = 0.5, giving full red with half
    // blue.
    const double h = std::fmod(std::fmod(degrees, 360.0) + 360.0, 360.0) / 60.0;
    const double x = 1 - std::fabs(std::fmod(h, 2.0) - 1);
    double rr = 0, gg = 0, bb = 0;
    switch (int(h)) {
    case 0: rr = 1, gg = x; break;
    case 1: rr = x, gg = 1; break;
    case 2: gg = 1, bb = x; break;
    case 3: gg = x, bb = 1; break;
    case 4: rr = x, bb = 1; break;
    default: rr = 1, bb = x; break;
    }
    r = int(rr * value);
    g = int(gg * value);
    b = int(bb * value);
}

// The far edges come from the unclipped origin, so x0 -3 with w 10 fills columns 0 to 6.
void fill(std::uint32_t* pixels, int width, int height, int x0, int y0, int w, int h, std::uint32_t colour)
{
    const int x1 = std::min(width, x0 + w);
    const int y1 = std::min(height, y0 + h);
    x0 = std::max(0, x0);
    y0 = std::max(0, y0);
    for (int y = y0; y < y1; ++y)
        std::fill(pixels + std::size_t(y) * std::size_t(width) + x0, pixels + std::size_t(y) * std::size_t(width) + x1, colour);
}

// Digits 0-9 in a 5 × 7 grid, one row per byte, the leftmost column in bit 4.
constexpr std::uint8_t kDigits[10][7] = {
    {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}, {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E},
    {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}, {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E},
    {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}, {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E},
    {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}, {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08},
    {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}, {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C},
};

// Digits advance 6 cells; with cell 2, the number 42 gets a plate 26 pixels wide and 18 tall.
void drawNumber(std::uint32_t* pixels, int width, int height, int x, int y, int cell, std::uint64_t number)
{
    const std::string text = std::to_string(number);
    // A dark plate behind the digits keeps them readable on any part of the gradient.
    fill(pixels, width, height, x - cell, y - cell, int(text.size()) * 6 * cell + cell, 9 * cell, 0xFF101010);
    for (char c : text) {
        // to_string of an unsigned value yields only digits, so c - '0' stays within the table.
        const std::uint8_t* rows = kDigits[c - '0'];
        for (int row = 0; row < 7; ++row)
            for (int column = 0; column < 5; ++column)
                if (rows[row] & (0x10 >> column))
                    fill(pixels, width, height, x + column * cell, y + row * cell, cell, cell, 0xFFFFFFFF);
        x += 6 * cell;
    }
}

} // namespace

// A 1920×1080 picture gives 135; a short side under 32 pixels gives 4.
int CapturePicture::markerSide(int width, int height)
{
    return std::max(4, std::min(width, height) / 8);
}

void CapturePicture::drawBackground(const PictureScene& scene, int width, int height)
{
    scene_ = scene;
    width_ = width;
    height_ = height;
    background_.assign(std::size_t(width) * std::size_t(height), 0);
    std::uint32_t* p = background_.data();
    // Pixels per point: a 2880-pixel buffer of a 1440-point scene gives 2.
    const double sx = scene.width > 0 ? width / scene.width : 1;
    const double sy = scene.height > 0 ? height / scene.height : 1;

    // A gradient of two hues chosen by the display, left to right, darker towards the bottom.
    const double base = double((scene.display * 67) % 360);
    // Display 3 runs from hue 201 to 271 while the value rises from 120 to 220; colours are worked
    // out once per column and reused on every row.
    const std::size_t columns = std::size_t(width);
    std::vector<int> red(columns), green(columns), blue(columns);
    for (int x = 0; x < width; ++x) {
        const double t = width > 1 ? double(x) / (width - 1) : 0;
        hue(base + 70 * t, 120 + 100 * t, red[std::size_t(x)], green[std::size_t(x)], blue[std::size_t(x)]);
    }
    for (int y = 0; y < height; ++y) {
        // shade falls from 256 on the top row to 128 on the bottom, halving brightness there.
        const int shade = 256 - (height > 1 ? 128 * y / (height - 1) : 0);
        std::uint32_t* row = p + std::size_t(y) * std::size_t(width);
        for (int x = 0; x < width; ++x)
            row[x] = rgb(red[std::size_t(x)] * shade >> 8, green[std::size_t(x)] * shade >> 8, blue[std::size_t(x)] * shade >> 8);
    }

    // The grid, one pixel wide at any scale.
    const std::uint32_t grid = 0xFFD0D0D0;
    // At 2 pixels per point the lines fall at pixels 0, 200, 400 and so on.
    for (double gx = 0; gx * sx < width; gx += kGridPoints)
        fill(p, width, height, int(std::lround(gx * sx)), 0, 1, height, grid);
    for (double gy = 0; gy * sy < height; gy += kGridPoints)
        fill(p, width, height, 0, int(std::lround(gy * sy)), width, 1, grid);

    // The menu-bar strip.
    fill(p, width, height, 0, 0, width, int(std::lround(scene.menuBar * sy)), 0xFFEDEDED);

    // The corner markers, each in its own colour and size.
    const int side = markerSide(width, height);
    // With side 135 the other markers are 101, 67 and 45 pixels; drawn last, they cover the grid
    // and the menu bar.
    fill(p, width, height, 0, 0, side, side, kTopLeft);
    const int tr = side * 3 / 4;
    fill(p, width, height, width - tr, 0, tr, tr, kTopRight);
    const int br = side / 2;
    fill(p, width, height, width - br, height - br, br, br, kBottomRight);
    const int bl = side / 3;
    fill(p, width, height, 0, height - bl, bl, bl, kBottomLeft);
}

void CapturePicture::render(const PictureScene& scene, std::uint64_t frameNumber, FrameBuffer& out)
{
    const int width = out.width;
    const int height = out.height;
    // An empty buffer is left untouched.
    if (width <= 0 || height <= 0)
        return;
    if (!(scene == scene_) || width != width_ || height != height_)
        drawBackground(scene, width, height);
    out.bytesPerRow = std::size_t(width) * 4;
    out.pixels.resize(std::size_t(width) * std::size_t(height));
    // The copy length comes from background_, which is sized to width×height like the resize
    // above.
    std::memcpy(out.pixels.data(), background_.data(), background_.size() * sizeof(std::uint32_t));

    std::uint32_t* p = out.pixels.data();
    const double sx = scene.width > 0 ? width / scene.width : 1;
    const double sy = scene.height > 0 ? height / scene.height : 1;
    const int top = int(std::lround(scene.menuBar * sy));
    // The bar crosses the picture below the menu bar, left to right, again and again.
    // It keeps clear of the corner markers.
    const int side = markerSide(width, height);
    // At 1440 points and 8 points per frame, the bar returns to the left every 180 frames; span is
    // at least 1, so fmod never divides by zero.
    const double span = std::max(1.0, scene.width);
    const double barX = std::fmod(double(frameNumber) * kBarStepPoints, span);
    fill(p, width, height, int(std::lround(barX * sx)), std::max(top, side), std::max(1, int(std::lround(kBarPoints * sx))),
         height - std::max(top, side) - side, kBar);

    // A 1080-pixel short side gives 12-pixel digit cells.
    const int cell = std::max(1, std::min(width, height) / 90);
    drawNumber(p, width, height, side + 4 * cell, top + 4 * cell, cell, frameNumber);
}

} // namespace vantile::platform::sim

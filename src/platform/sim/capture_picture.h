#pragma once

#include "platform/screen_capture.h"

#include <cstdint>
#include <vector>

namespace vantile::platform::sim {

// What a simulated display shows, in its own points.
struct PictureScene {
    DisplayID display = 0;
    double width = 0; // points
    double height = 0;
    double menuBar = 24; // height of the menu-bar strip at the top
    bool operator==(const PictureScene&) const = default;
};

// Draws the picture of a simulated display at any pixel size: a gradient whose colours
// depend on the display, a grid line every 100 points, the menu-bar strip, a corner marker
// in each corner that differs from the others in colour and size (so that a mirror image or
// a quarter turn shows at a glance), a bar that moves with every frame and the frame number.
// The still parts are drawn once per scene and size and copied for every frame.
class CapturePicture {
public:
    // Marker colours, clockwise from the top-left corner.
    static constexpr std::uint32_t kTopLeft = 0xFFE53935;     // red, largest
    static constexpr std::uint32_t kTopRight = 0xFF8E24AA;    // purple
    static constexpr std::uint32_t kBottomRight = 0xFF1E88E5; // blue
    static constexpr std::uint32_t kBottomLeft = 0xFFFDD835;  // yellow, smallest
    static constexpr std::uint32_t kBar = 0xFFFFFFFF;
    static constexpr double kGridPoints = 100;
    static constexpr double kBarPoints = 12;     // width of the moving bar
    static constexpr double kBarStepPoints = 8;  // how far it moves per frame

    // Side of the top-left marker for a picture of that size, in pixels; the others are
    // 3/4, 1/2 and 1/3 of it clockwise.
    static int markerSide(int width, int height);

    void render(const PictureScene& scene, std::uint64_t frameNumber, FrameBuffer& out);

private:
    void drawBackground(const PictureScene& scene, int width, int height);

    PictureScene scene_;
    int width_ = 0;
    int height_ = 0;
    std::vector<std::uint32_t> background_;
};

} // namespace vantile::platform::sim

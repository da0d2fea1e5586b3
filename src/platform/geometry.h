#pragma once

namespace vantile::platform {

// Global display space: one point per logical pixel, y growing downwards.
struct Point {
    double x = 0;
    double y = 0;
    bool operator==(const Point&) const = default;
};

struct Rect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    double minX() const { return x; }
    double minY() const { return y; }
    double maxX() const { return x + width; }
    double maxY() const { return y + height; }
    bool isEmpty() const { return !(width > 0) || !(height > 0); }
    Point origin() const { return {x, y}; }
    bool operator==(const Rect&) const = default;
};

// A width and a height; what they measure is said where a size is handed out.
struct Size {
    double width = 0;
    double height = 0;
    bool operator==(const Size&) const = default;
};

} // namespace vantile::platform

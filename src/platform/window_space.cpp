/*
 * Holds the installed conversion in a function-local static; screens pass through unchanged while
 * it is empty, and each later install replaces it.
 */
#include "platform/window_space.h"

namespace vantile::platform {

namespace {
WindowSpace& installed()
{
    static WindowSpace conversion;
    return conversion;
}
} // namespace

void setWindowSpace(WindowSpace conversion)
{
    installed() = std::move(conversion);
}

DesktopScreen inWindowSpace(const DesktopScreen& screen)
{
    return installed() ? installed()(screen) : screen;
}

} // namespace vantile::platform

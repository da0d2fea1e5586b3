#pragma once

#include "platform/geometry.h"

#include <QRect>

#include <cmath>

namespace vantile {

// The shell's own windows are placed in whole pixels of the window system.
inline QRect toQRect(const platform::Rect& r)
{
    return QRect(int(std::lround(r.x)), int(std::lround(r.y)), int(std::lround(r.width)), int(std::lround(r.height)));
}

inline platform::Rect toRect(const QRect& r)
{
    return platform::Rect{double(r.x()), double(r.y()), double(r.width()), double(r.height())};
}

} // namespace vantile

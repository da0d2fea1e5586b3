#pragma once

#include "platform/geometry.h"
#include "platform/pointer_location.h"

namespace vantile {

// The cursor as the window system reports it; the desktop shares the global display space.
class DesktopCursorLocation final : public platform::PointerLocation {
public:
    platform::Point location() override;
};

} // namespace vantile

#pragma once

#include "platform/geometry.h"

namespace vantile::platform {

// Where the mouse pointer is, in the global display space (y down).
class PointerLocation {
public:
    virtual ~PointerLocation() = default;
    virtual Point location() = 0;
};

} // namespace vantile::platform

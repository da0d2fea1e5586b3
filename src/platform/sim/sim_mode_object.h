/*
 * A plain virtual mode holding the pixel width, height and refresh rate that
 * SimDisplayObject::applySettings reads from a settings object's first mode.
 */
#pragma once

#include "platform/virtual_display_classes.h"

#include <cstdint>

namespace vantile::platform::sim::virtualsim {

class SimModeObject final : public VirtualMode {
public:
    SimModeObject(std::uint32_t w, std::uint32_t h, double hz) : width(w), height(h), refreshRate(hz) { }
    std::uint32_t width;
    std::uint32_t height;
    double refreshRate;
};

} // namespace vantile::platform::sim::virtualsim

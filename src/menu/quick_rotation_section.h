#pragma once

#include "menu/quick_block.h"

namespace vantile {

class OvraState;

// The Screen Rotation section: the angles the display can turn to, the current one marked.
class QuickRotationSection {
public:
    QuickRotationSection(OvraState& ovra, QuickBlock& block);
    void render(const QuickFrame& frame);

private:
    OvraState& ovra_;
    QuickBlock& block_;
};

} // namespace vantile

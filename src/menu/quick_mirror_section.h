#pragma once

#include "menu/quick_block.h"

namespace vantile {

class OvraState;

// The Mirror Display section: extend the desktop, or mirror one of the other displays.
class QuickMirrorSection {
public:
    QuickMirrorSection(OvraState& ovra, QuickBlock& block);
    void render(const QuickFrame& frame);

private:
    OvraState& ovra_;
    QuickBlock& block_;
};

} // namespace vantile

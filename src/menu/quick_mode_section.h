#pragma once

#include "menu/quick_block.h"

namespace vantile {

class OvraState;

// The Display Mode and Refresh Rate sections: the favourite and slider modes with the whole
// list and the favourite toggle, and the rates of the current size.
class QuickModeSection {
public:
    QuickModeSection(OvraState& ovra, QuickBlock& block);
    void render(const QuickFrame& frame);

private:
    void renderModes(const QuickFrame& frame);
    void renderRates(const QuickFrame& frame);

    OvraState& ovra_;
    QuickBlock& block_;
};

} // namespace vantile

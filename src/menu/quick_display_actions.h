#pragma once

#include "menu/quick_block.h"

namespace vantile {

class OvraState;

// The action rows at the end of the expanded block: HiDPI, main display, HDR, information.
class QuickDisplayActions {
public:
    QuickDisplayActions(OvraState& ovra, QuickBlock& block);
    void render(const QuickFrame& frame);

private:
    OvraState& ovra_;
    QuickBlock& block_;
};

} // namespace vantile

#pragma once

#include "menu/quick_block.h"

class QLabel;

namespace vantile {

class OvraState;

// The Stream Display section (the other displays to stream to, stopping this display's
// streams, a note when there is nowhere to stream) and the Picture in Picture row.
class QuickStreamSection {
public:
    QuickStreamSection(OvraState& ovra, QuickBlock& block, const QPalette& palette);
    void render(const QuickFrame& frame);

    QLabel* note() const { return note_; }

private:
    OvraState& ovra_;
    QuickBlock& block_;
    QLabel* note_ = nullptr;
};

} // namespace vantile

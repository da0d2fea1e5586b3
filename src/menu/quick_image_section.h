/*
 * Declares the image adjustments section, which holds its three sliders and reset button for the
 * getters and keeps the reset callback that render rebinds to the current display.
 */
#pragma once

#include "menu/quick_block.h"

#include <functional>

class QPushButton;

namespace vantile {

class OvraState;
class PillSlider;

// The Image Adjustments section: gamma, warmth and software contrast, and their reset.
class QuickImageSection {
public:
    QuickImageSection(OvraState& ovra, QuickBlock& block);
    void render(const QuickFrame& frame);

    PillSlider* gamma() const { return gamma_; }
    PillSlider* warmth() const { return warmth_; }
    PillSlider* contrast() const { return contrast_; }
    QPushButton* reset() const { return reset_; }

private:
    OvraState& ovra_;
    PillSlider* gamma_ = nullptr;
    PillSlider* warmth_ = nullptr;
    PillSlider* contrast_ = nullptr;
    QPushButton* reset_ = nullptr;
    // Empty until the first render.
    std::function<void()> resetAction_;
};

} // namespace vantile

#pragma once

#include "menu/quick_block.h"

#include <memory>
#include <vector>

class QToolButton;
class QVBoxLayout;
class QWidget;

namespace vantile {

class OvraState;

// The Move Display section: one "Relative to" pull-down per other display, each offering the
// four edges. The pull-downs are kept per display across renders.
class QuickPlacementSection {
public:
    QuickPlacementSection(OvraState& ovra, QuickBlock& block);
    ~QuickPlacementSection();
    void render(const QuickFrame& frame);

    // In order.
    std::vector<QToolButton*> buttons() const;

private:
    struct Placement;

    void renderPlacement(const QuickFrame& frame);

    OvraState& ovra_;
    QWidget* box_ = nullptr;
    QVBoxLayout* column_ = nullptr;
    std::vector<std::unique_ptr<Placement>> placements_;
};

} // namespace vantile

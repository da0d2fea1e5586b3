#pragma once

#include "display/model.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vantile {

// Modes indexed by their four sizes, so that long mode lists and tables are checked for
// duplicates without comparing every pair. Open addressing keeps it to two allocations.
class ModeSizeIndex {
public:
    explicit ModeSizeIndex(std::size_t expected);

    void add(const OvraMode& m);
    // Whether a mode of these sizes and the same timing rate was added.
    bool contains(int w, int h, int pw, int ph, double hz) const;

private:
    struct Item {
        int w, h, pw, ph;
        double hz;
    };

    static std::size_t hashOf(int w, int h, int pw, int ph);
    void place(std::int32_t index);
    void grow();

    std::vector<std::int32_t> slots_;
    std::vector<Item> items_;
};

} // namespace vantile

/*
 * Keeps a linear-probing hash set over the sizes of added modes. slots_ holds indexes into items_,
 * with -1 for an empty slot, and its size is a power of two that is kept at most half full.
 */
#include "display/mode_size_index.h"

#include "platform/same_rate.h"

namespace vantile {

ModeSizeIndex::ModeSizeIndex(std::size_t expected)
{
    std::size_t capacity = 16;
    // For 20 expected modes, 40 slots are needed, so the capacity doubles from 16 to 64.
    while (capacity < expected * 2)
        capacity *= 2;
    slots_.assign(capacity, -1);
    items_.reserve(expected);
}

void ModeSizeIndex::add(const OvraMode& m)
{
    // Growing at half load keeps empty slots in the table, so the probe loops in contains and
    // place always end.
    if (items_.size() * 2 >= slots_.size())
        grow();
    items_.push_back({m.width, m.height, m.pixelWidth, m.pixelHeight, m.hz});
    place(std::int32_t(items_.size() - 1));
}

bool ModeSizeIndex::contains(int w, int h, int pw, int ph, double hz) const
{
    std::size_t mask = slots_.size() - 1;
    // The hash covers only the sizes, because rates within the tolerance can differ. The rate is
    // compared only on a probe hit.
    for (std::size_t i = hashOf(w, h, pw, ph) & mask; slots_[i] >= 0; i = (i + 1) & mask) {
        const Item& it = items_[std::size_t(slots_[i])];
        if (it.w == w && it.h == h && it.pw == pw && it.ph == ph && platform::sameRate(it.hz, hz, kSameTimingRate))
            return true;
    }
    return false;
}

std::size_t ModeSizeIndex::hashOf(int w, int h, int pw, int ph)
{
    std::uint64_t x = std::uint64_t(std::uint32_t(w)) * 0x9E3779B97F4A7C15ULL;
    for (int v : {h, pw, ph})
        x = (x ^ std::uint32_t(v)) * 0xBF58476D1CE4E5B9ULL;
    return std::size_t(x ^ (x >> 31));
}

void ModeSizeIndex::place(std::int32_t index)
{
    const Item& it = items_[std::size_t(index)];
    std::size_t mask = slots_.size() - 1;
    std::size_t i = hashOf(it.w, it.h, it.pw, it.ph) & mask;
    while (slots_[i] >= 0)
        i = (i + 1) & mask;
    slots_[i] = index;
}

void ModeSizeIndex::grow()
{
    // Doubling changes the mask, so every item is placed again.
    slots_.assign(slots_.size() * 2, -1);
    for (std::size_t i = 0; i < items_.size(); ++i)
        place(std::int32_t(i));
}

} // namespace vantile

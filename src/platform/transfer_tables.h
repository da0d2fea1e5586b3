#pragma once

#include <cstdint>

namespace vantile::platform {

using DisplayID = std::uint32_t;

// A display's colour transfer tables: one table of output levels (0...1) per channel, red,
// green and blue, all of the same length, through which every pixel value is passed.
class TransferTables {
public:
    virtual ~TransferTables() = default;

    // The most entries a table of the display can hold; 0 when it has none that can be read.
    virtual std::uint32_t capacity(DisplayID display) = 0;
    // Copies up to `capacity` entries of each table into the three buffers and answers in
    // `count` how many entries the tables hold. Answers 0 on success. The entries are not
    // checked: they may lie outside 0...1 or be NaN.
    virtual std::int32_t read(DisplayID display, std::uint32_t capacity, float* red, float* green, float* blue,
                              std::uint32_t* count) = 0;
    // Installs tables of `count` entries each, for this application only: they are undone when
    // it ends. Answers 0 on success.
    virtual std::int32_t install(DisplayID display, std::uint32_t count, const float* red, const float* green,
                                 const float* blue) = 0;
};

} // namespace vantile::platform

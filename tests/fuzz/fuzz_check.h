#pragma once
// What the fuzz targets share: a property check that ends the run like a crash, so that
// libFuzzer keeps the input and the replay names it, and a reader of structured values from the
// input's bytes.
#include <cstdio>
#include <cstdlib>

#define FUZZ_CHECK(condition)                                                                       \
    do {                                                                                            \
        if (!(condition)) {                                                                         \
            std::fprintf(stderr, "%s:%d: property broken: %s\n", __FILE__, __LINE__, #condition);    \
            std::abort();                                                                           \
        }                                                                                           \
    } while (false)

#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <type_traits>

namespace vantile::fuzz {

// Values taken from the front of an input, as a fuzzer's mutations move them; an input that has
// run out gives zeros and empty strings.
class Bytes {
public:
    Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) { }

    bool empty() const { return size_ == 0; }
    std::size_t left() const { return size_; }

    template <typename T>
    T number()
    {
        static_assert(std::is_arithmetic_v<T>);
        T value{};
        unsigned char raw[sizeof(T)] = {};
        const std::size_t n = std::min(sizeof(T), size_);
        std::memcpy(raw, data_, n);
        take(n);
        std::memcpy(&value, raw, sizeof(T));
        return value;
    }
    bool flag() { return (number<std::uint8_t>() & 1) != 0; }
    // A number from `low` to `high`, both included.
    std::int64_t between(std::int64_t low, std::int64_t high)
    {
        const std::uint64_t span = std::uint64_t(high) - std::uint64_t(low);
        const std::uint64_t raw = span < 0xFF ? number<std::uint8_t>() : span < 0xFFFF ? number<std::uint16_t>()
                                                                                       : number<std::uint64_t>();
        return std::int64_t(std::uint64_t(low) + (span == std::numeric_limits<std::uint64_t>::max() ? raw : raw % (span + 1)));
    }
    // A string of at most `limit` bytes, its length first.
    std::string text(std::size_t limit = 32)
    {
        const std::size_t n = std::min<std::size_t>(std::size_t(between(0, std::int64_t(limit))), size_);
        std::string s(reinterpret_cast<const char*>(data_), n);
        take(n);
        return s;
    }
    std::string rest()
    {
        std::string s(reinterpret_cast<const char*>(data_), size_);
        take(size_);
        return s;
    }

private:
    void take(std::size_t n)
    {
        data_ += n;
        size_ -= n;
    }
    const std::uint8_t* data_;
    std::size_t size_;
};

} // namespace vantile::fuzz

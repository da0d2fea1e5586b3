#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace vantile::platform {

// The words of a captured picture: memory of its own, or memory it shares with whoever
// writes the picture there (the X server, say), kept mapped for as long as a frame shows it.
class FramePixels {
public:
    FramePixels() = default;

    // `words` words of its own; those it had already keep their value, new ones are zero.
    void resize(std::size_t words)
    {
        if (shared_) {
            shared_.reset();
            at_ = nullptr;
            count_ = 0;
        }
        own_.resize(words);
    }
    // `count` words at `words`, which stay valid while `owner` (not null) lives.
    void share(std::uint32_t* words, std::size_t count, std::shared_ptr<const void> owner)
    {
        own_ = {};
        at_ = words;
        count_ = count;
        shared_ = std::move(owner);
    }

    std::uint32_t* data() { return shared_ ? at_ : own_.data(); }
    const std::uint32_t* data() const { return shared_ ? at_ : own_.data(); }
    std::size_t size() const { return shared_ ? count_ : own_.size(); }
    bool empty() const { return size() == 0; }
    std::uint32_t& operator[](std::size_t i) { return data()[i]; }
    const std::uint32_t& operator[](std::size_t i) const { return data()[i]; }
    std::vector<std::uint32_t> toVector() const { return {data(), data() + size()}; }

private:
    std::vector<std::uint32_t> own_;
    std::uint32_t* at_ = nullptr;
    std::size_t count_ = 0;
    std::shared_ptr<const void> shared_;
};

} // namespace vantile::platform

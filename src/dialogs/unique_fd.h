#pragma once

namespace vantile {

// Owns one file descriptor and closes it exactly once. Moving hands the descriptor over.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) noexcept : fd_(fd) {}
    ~UniqueFd();

    UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept;
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int get() const noexcept { return fd_; }
    bool valid() const noexcept { return fd_ >= 0; }
    int release() noexcept;

    // Closes now and throws std::system_error when the close reports a failure (a lost
    // write may surface only here). The descriptor is gone either way: Linux never
    // leaves it open after close, so it is not retried.
    void closeChecked();

private:
    void reset() noexcept;

    int fd_ = -1;
};

} // namespace vantile

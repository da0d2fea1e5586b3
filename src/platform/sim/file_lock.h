#pragma once

#include <string>

namespace vantile::platform::sim {

// An exclusive lock on "<path>.lock" for as long as it lives; none where the lock file cannot
// be opened.
class FileLock {
public:
    explicit FileLock(const std::string& path);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

private:
    int fd_;
};

} // namespace vantile::platform::sim

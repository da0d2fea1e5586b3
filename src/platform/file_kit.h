#pragma once

#include <cstddef>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include <sys/types.h>

// Whole-file reads and writes for every layer. Nothing here throws: each call answers 0 or the
// system's error number, so that each caller keeps its own sentence for a failure.
namespace vantile::platform {

constexpr std::size_t kNoReadLimit = std::numeric_limits<std::size_t>::max();

// Writes every byte to fd, going on after interruptions and short writes. 0, or the errno of
// the write that failed (EIO for one that moved nothing).
int writeAll(int fd, const void* data, std::size_t size);
inline int writeAll(int fd, std::string_view bytes) { return writeAll(fd, bytes.data(), bytes.size()); }

// Appends what fd holds up to its end, or until `limit` bytes were read; 0 or the errno.
int readAll(int fd, std::string& into, std::size_t limit = kNoReadLimit);
// The file's bytes (at most `limit`); none when it cannot be opened or read, with the errno in
// *error when asked for.
std::optional<std::string> readFile(const std::filesystem::path& file, int* error = nullptr,
                                    std::size_t limit = kNoReadLimit);

// How a whole file is written: its permission bits (less the umask, unless `exactMode`), and
// whether its bytes reach the disk before it takes its name.
struct WholeFile {
    mode_t mode = 0666;
    bool exactMode = false;
    bool sync = false;
};

// Writes a complete new file that takes `name` in the folder open as `folder` in one step, so a
// reader sees the old file or the new one, never half of one. The bytes go to a fresh temporary
// file (never through a link or into a file someone else left) that is renamed over the name; a
// failure leaves the old file untouched and no temporary file behind. 0 or the errno.
int replaceFile(int folder, const std::string& name, std::string_view bytes, WholeFile how = {});
// The same, but only where nothing stands under the name yet: EEXIST, and nothing changed,
// where something does (also one made by another process meanwhile).
int createFile(int folder, const std::string& name, std::string_view bytes, WholeFile how = {});

// The same by path: the file's folder is its parent (the working folder for a bare name).
int replaceFile(const std::filesystem::path& file, std::string_view bytes, WholeFile how = {});
int createFile(const std::filesystem::path& file, std::string_view bytes, WholeFile how = {});

} // namespace vantile::platform

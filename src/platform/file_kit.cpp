#include "platform/file_kit.h"

#include "platform/local_process.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vantile::platform {
namespace {

// A name nobody else picks: hidden, beside the file it becomes, with a random tail.
std::string temporaryName(const std::string& name)
{
    static std::atomic<std::uint64_t> counter{0};
    std::uint64_t random = 0;
    if (::getrandom(&random, sizeof random, GRND_NONBLOCK) != ssize_t(sizeof random))
        random = std::uint64_t(std::chrono::steady_clock::now().time_since_epoch().count()) ^ std::uint64_t(::getpid()) << 32;
    random ^= counter.fetch_add(1) * 0x9E3779B97F4A7C15ull;
    char tail[17];
    std::snprintf(tail, sizeof tail, "%016llx", static_cast<unsigned long long>(random));
    return "." + name + "." + tail;
}

// Writes the bytes into a fresh temporary file in the folder and hands its name to `place`,
// which gives it the final name (0 or the errno). The temporary name is gone afterwards.
template <typename Place>
int throughTemporary(int folder, const std::string& name, std::string_view bytes, const WholeFile& how, Place place)
{
    if (name.empty())
        return ENOENT;
    std::string temporary;
    OwnedFd fd;
    for (int attempt = 0; attempt < 16 && !fd; ++attempt) {
        temporary = temporaryName(name);
        fd = OwnedFd(::openat(folder, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, how.mode));
        if (!fd && errno != EEXIST)
            return errno;
    }
    if (!fd)
        return EEXIST;
    int error = writeAll(fd.get(), bytes);
    if (error == 0 && how.exactMode && ::fchmod(fd.get(), how.mode) != 0)
        error = errno;
    if (error == 0 && how.sync && ::fsync(fd.get()) != 0)
        error = errno;
    if (const int closed = fd.close(); error == 0)
        error = closed;
    if (error == 0)
        error = place(temporary);
    // After a rename the name is gone already; after a link it still names the new file.
    ::unlinkat(folder, temporary.c_str(), 0);
    return error;
}

// The folder of a path, open for the calls relative to it; sets `name` to the file's name.
OwnedFd folderOf(const std::filesystem::path& file, std::string& name)
{
    if (file.empty() || !file.has_filename()) {
        errno = ENOENT;
        return OwnedFd();
    }
    name = file.filename().string();
    const std::filesystem::path folder = file.parent_path().empty() ? std::filesystem::path(".") : file.parent_path();
    return OwnedFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

} // namespace

int writeAll(int fd, const void* data, std::size_t size)
{
    const char* at = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t written = ::write(fd, at, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            return errno;
        if (written == 0)
            return EIO;
        at += written;
        size -= std::size_t(written);
    }
    return 0;
}

int readAll(int fd, std::string& into, std::size_t limit)
{
    char chunk[4096];
    std::size_t read = 0;
    while (read < limit) {
        const ssize_t count = ::read(fd, chunk, std::min(sizeof chunk, limit - read));
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return errno;
        if (count == 0)
            break;
        into.append(chunk, std::size_t(count));
        read += std::size_t(count);
    }
    return 0;
}

std::optional<std::string> readFile(const std::filesystem::path& file, int* error, std::size_t limit)
{
    const OwnedFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    int failure = fd ? 0 : errno;
    std::string bytes;
    if (failure == 0)
        failure = readAll(fd.get(), bytes, limit);
    if (error)
        *error = failure;
    if (failure != 0)
        return std::nullopt;
    return bytes;
}

int replaceFile(int folder, const std::string& name, std::string_view bytes, WholeFile how)
{
    return throughTemporary(folder, name, bytes, how, [&](const std::string& temporary) {
        return ::renameat(folder, temporary.c_str(), folder, name.c_str()) == 0 ? 0 : errno;
    });
}

int createFile(int folder, const std::string& name, std::string_view bytes, WholeFile how)
{
    return throughTemporary(folder, name, bytes, how, [&](const std::string& temporary) {
        if (::renameat2(folder, temporary.c_str(), folder, name.c_str(), RENAME_NOREPLACE) == 0)
            return 0;
        // Some file systems refuse the no-replace flag; a hard link is just as exclusive.
        if (errno != EINVAL && errno != ENOSYS)
            return errno;
        return ::linkat(folder, temporary.c_str(), folder, name.c_str(), 0) == 0 ? 0 : errno;
    });
}

int replaceFile(const std::filesystem::path& file, std::string_view bytes, WholeFile how)
{
    std::string name;
    const OwnedFd folder = folderOf(file, name);
    return folder ? replaceFile(folder.get(), name, bytes, how) : errno;
}

int createFile(const std::filesystem::path& file, std::string_view bytes, WholeFile how)
{
    std::string name;
    const OwnedFd folder = folderOf(file, name);
    return folder ? createFile(folder.get(), name, bytes, how) : errno;
}

} // namespace vantile::platform

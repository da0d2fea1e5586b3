/*
 * Writes a file by creating a uniquely named hidden temporary beside it, writing and syncing it,
 * then renaming it over the target through one folder descriptor. A scope guard unlinks the
 * temporary on any failure after it was created; system errors surface as std::system_error.
 */
#include "dialogs/atomic_write.h"

#include "platform/local_process.h"

#include <QUuid>

#include <cerrno>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

namespace vantile {

namespace {

[[noreturn]] void throwErrno(int error)
{
    throw std::system_error(error, std::generic_category());
}

} // namespace

void writeAll(int fd, const void* data, std::size_t size)
{
    const char* at = static_cast<const char*>(data);
    std::size_t left = size;
    while (left > 0) {
        const ssize_t written = ::write(fd, at, left);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            throwErrno(errno);
        }
        // A write that moves no bytes would loop forever, so it is reported as EIO.
        if (written == 0)
            throwErrno(EIO);
        at += written;
        left -= std::size_t(written);
    }
}

void writeFileAtomically(const std::filesystem::path& file, const QByteArray& bytes)
{
    if (file.empty() || !file.has_filename())
        throwErrno(ENOENT);
    // A bare file name is taken to be in the current folder.
    const std::filesystem::path folderPath = file.parent_path().empty() ? std::filesystem::path(".") : file.parent_path();
    const platform::OwnedFd folder(::open(folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder)
        throwErrno(errno);

    const std::string name = file.filename().string();
    // The UUID makes the name unique; O_EXCL then fails instead of reusing an existing file, and
    // O_NOFOLLOW refuses a symbolic link under that name.
    const std::string temporary = "." + name + "." + QUuid::createUuid().toString(QUuid::Id128).toStdString();
    platform::OwnedFd fd(::openat(folder.get(), temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (!fd)
        throwErrno(errno);

    // From here on a failure removes the temporary name again.
    bool renamed = false;
    struct Cleanup {
        int folder;
        const std::string& name;
        const bool& renamed;
        ~Cleanup()
        {
            if (!renamed)
                ::unlinkat(folder, name.c_str(), 0);
        }
    } cleanup{folder.get(), temporary, renamed};

    writeAll(fd.get(), bytes.constData(), std::size_t(bytes.size()));
    // The data reaches storage before the rename makes it visible under the real name.
    if (::fsync(fd.get()) != 0)
        throwErrno(errno);
    // A failing close can report a lost write, so its error counts too.
    if (const int error = fd.close())
        throwErrno(error);
    if (::renameat(folder.get(), temporary.c_str(), folder.get(), name.c_str()) != 0)
        throwErrno(errno);
    // Set only after the rename succeeds, so the guard leaves the renamed file in place.
    renamed = true;
}

} // namespace vantile

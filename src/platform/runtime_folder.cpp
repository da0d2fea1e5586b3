/*
 * Works out the per-user folder from the environment, creates it with mode 0700, then checks it
 * through a descriptor that will not follow a link. It must be a folder owned by this user with
 * exactly mode 0700. Every failure, thrown ones included, comes back as a refusal sentence rather
 * than an exception.
 */
#include "platform/runtime_folder.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vantile::platform {
namespace {

std::string environmentVariable(const char* name)
{
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

std::string folderPath()
{
    if (std::string runtime = environmentVariable("XDG_RUNTIME_DIR"); !runtime.empty())
        return runtime + "/vantile";
    std::string temporary = environmentVariable("TMPDIR");
    if (temporary.empty())
        temporary = "/tmp";
    // Trailing slashes are dropped, but a lone root slash is kept, so TMPDIR "/tmp/" for uid 1000
    // gives "/tmp/vantile-1000".
    while (temporary.size() > 1 && temporary.back() == '/')
        temporary.pop_back();
    return temporary + "/vantile-" + std::to_string(::getuid());
}

} // namespace

RuntimeFolder runtimeFolder() noexcept
{
    RuntimeFolder folder;
    try {
        folder.path = folderPath();
        // An existing path is not an error here; whether it is fit to use is left to the check
        // below, which also catches a mode that the umask narrowed.
        if (::mkdir(folder.path.c_str(), 0700) != 0 && errno != EEXIST) {
            folder.refusal = "vantile: cannot make the folder " + folder.path + ": " + std::strerror(errno) + ".";
            return folder;
        }
        // Looked at through a descriptor that refuses a link, so what is checked is what is used.
        const int fd = ::open(folder.path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        struct stat st {};
        const bool looked = fd >= 0 && ::fstat(fd, &st) == 0;
        if (fd >= 0)
            ::close(fd);
        if (!looked || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid() || (st.st_mode & 0777) != 0700)
            folder.refusal = "vantile: the folder " + folder.path
                + " is not safe to use: it must be a folder (not a link) of your own with mode 0700.";
    } catch (...) {
        // Reached when building a string throws, which keeps the noexcept promise.
        folder.refusal = "vantile: cannot make the folder " + folder.path + ".";
    }
    return folder;
}

} // namespace vantile::platform
